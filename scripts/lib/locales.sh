# The locales the tests run in, made from the C library's own definitions, so a
# run needs no locale to be installed system-wide. Source this file, then:
#   vimk_make_locales DIR   makes DIR/ru_RU.UTF-8 and DIR/en_US.UTF-8 (once)
# and run a program in one of them with LOCPATH=DIR LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8.
# C.UTF-8 is built into the C library and needs nothing.

vimk_make_locales() {
  local dir=$1 name
  mkdir -p "$dir"
  for name in ru_RU en_US; do
    if [[ ! -e "$dir/$name.UTF-8/LC_NUMERIC" ]]; then
      localedef -i "$name" -f UTF-8 "$dir/$name.UTF-8" 2>/dev/null ||
        [[ -e "$dir/$name.UTF-8/LC_NUMERIC" ]] || {
        echo "localedef could not make $name.UTF-8 in $dir" >&2
        return 1
      }
    fi
  done
  # The run's own check: the Russian locale really is in force there.
  [[ $(LOCPATH=$dir LC_ALL=ru_RU.UTF-8 locale -k decimal_point 2>/dev/null) == 'decimal_point=","' ]] || {
    echo "ru_RU.UTF-8 from $dir is not in force (decimal point is not a comma)" >&2
    return 1
  }
}
