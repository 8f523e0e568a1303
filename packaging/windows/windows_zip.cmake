# vimk-windows-x86_64.zip in the build tree: a folder vimk/ with the program and
# its Russian instructions (UTF-8 with BOM and CRLF, so Notepad shows them). The
# packed copy of the program is stripped of its debug information.
set(vimk_zip_stage ${CMAKE_BINARY_DIR}/windows_zip)
set(vimk_zip_file ${CMAKE_BINARY_DIR}/vimk-windows-x86_64.zip)
set(vimk_zip_readme ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt)
add_custom_command(
  OUTPUT ${vimk_zip_file}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${vimk_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vimk_zip_stage}/vimk
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vimk> ${vimk_zip_readme} ${vimk_zip_stage}/vimk/
  COMMAND ${CMAKE_STRIP} --strip-debug ${vimk_zip_stage}/vimk/$<TARGET_FILE_NAME:vimk>
  COMMAND ${CMAKE_COMMAND} -E rm -f ${vimk_zip_file}
  COMMAND ${CMAKE_COMMAND} -E chdir ${vimk_zip_stage}
          ${CMAKE_COMMAND} -E tar cf ${vimk_zip_file} --format=zip vimk
  DEPENDS vimk ${vimk_zip_readme}
  COMMENT "Packing vimk-windows-x86_64.zip"
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${vimk_zip_file})
