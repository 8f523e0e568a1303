# cmake -DCOMMANDS=<compile_commands.json> -DROOT=<source tree> -P no_source_root.cmake
# Fails when a compile command of the tree has the top of the source tree itself on
# its include path, however it is spelled ("-I<root>", "-I<root>/tests/frontend/../.."):
# such a target could include any header of any layer. Folders below the top (a
# target's header view, a test's folder view) are what include paths are for.
if(NOT EXISTS "${COMMANDS}")
  message(FATAL_ERROR "no ${COMMANDS}: the tree is configured without CMAKE_EXPORT_COMPILE_COMMANDS")
endif()
file(READ "${COMMANDS}" commands)
get_filename_component(root "${ROOT}" REALPATH)
string(REGEX MATCHALL "\"file\": \"[^\"]+\"|(-I|-isystem |-iquote )[^ \"]+" items "${commands}")
# Each entry gives its command before its file.
set(pending "")
set(found "")
foreach(item IN LISTS items)
  if(item MATCHES "^\"file\": \"(.*)\"$")
    foreach(flag IN LISTS pending)
      list(APPEND found "${flag} (${CMAKE_MATCH_1})")
    endforeach()
    set(pending "")
    continue()
  endif()
  string(REGEX REPLACE "^(-I|-isystem |-iquote )" "" dir "${item}")
  get_filename_component(dir "${dir}" REALPATH)
  if(dir STREQUAL root)
    list(APPEND pending "${item}")
  endif()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "The source tree's top is on an include path:\n  ${found}")
endif()
message(STATUS "No compile command has ${root} on its include path")
