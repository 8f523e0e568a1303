# GoogleTest for a cross build that finds none installed for its system (the top
# CMakeLists.txt decides): built from Debian's source package (googletest,
# /usr/src/googletest) with the project's own toolchain. Its targets carry the
# names of an installed GoogleTest (GTest::gtest, GTest::gmock, GTest::gtest_main).
set(VIMK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
if(NOT EXISTS ${VIMK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VIMK_GOOGLETEST_SOURCE} (Debian: googletest); "
                      "set VIMK_GOOGLETEST_SOURCE")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VIMK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its headers are the system's to the tests, as an installed GoogleTest's are.
foreach(_vimk_gtest_target gtest gmock)
  get_target_property(_vimk_gtest_includes ${_vimk_gtest_target} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${_vimk_gtest_target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_vimk_gtest_includes}")
endforeach()

