# A target's view of the headers: a folder in the build tree that holds a link to each
# header of the source folders the target owns, at the same relative path
# (include/<target>/ecu/link/read_thread.h for ecu/link/read_thread.h). The view is the
# target's only include directory, handed on to the targets that link it; the source
# tree itself is never on an include path, so "ecu/link/read_thread.h" is found only
# by vimk_link and what builds on it. A folder's subfolders belong to their own targets.
function(vimk_header_view target)
  set(view ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${view})
  foreach(dir IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    file(MAKE_DIRECTORY ${view}/${dir})
    foreach(header IN LISTS headers)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${view}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# Whole folders for what is not product code (tests, tools, benchmarks, fuzzers): they
# include by their own root-relative paths ("tests/support/sim_process.h").
function(vimk_folder_view target)
  set(view ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(dir IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${view}/${dir} SYMBOLIC)
  endforeach()
  target_include_directories(${target} INTERFACE ${view})
endfunction()
