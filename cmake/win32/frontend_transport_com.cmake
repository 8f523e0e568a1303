# The front-end export's sender over COM automation (Windows only):
# target vimk_frontend_com, sources by their paths from the top of the tree.
get_filename_component(_vimk_win32_top "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
add_library(vimk_frontend_com STATIC ${_vimk_win32_top}/platform/windows/frontend_transport_com.cpp)
target_include_directories(vimk_frontend_com PUBLIC ${_vimk_win32_top})
target_compile_features(vimk_frontend_com PUBLIC cxx_std_20)
target_link_libraries(vimk_frontend_com PUBLIC ole32 oleaut32 uuid user32)
unset(_vimk_win32_top)
