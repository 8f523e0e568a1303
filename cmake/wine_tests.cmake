# The test programs of a cross build for Windows run under Wine, the emulator the
# toolchain names: CTest lists and runs them through cmake/wine_run.sh, which keeps
# them in a Wine prefix of this build tree (build-win/wineprefix) unless WINEPREFIX
# names one, so no run touches the user's own ~/.wine.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _vimk_emulator)
  get_filename_component(_vimk_emulator_name ${_vimk_emulator} NAME)
  if(_vimk_emulator_name MATCHES "^wine")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${CMAKE_BINARY_DIR}/wineprefix
                                      ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
endif()
