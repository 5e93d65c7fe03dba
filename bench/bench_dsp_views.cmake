# The plan, section and perspective views: a 1920 x 1080 frame of a seabed, a route and a section drawn
# through each view beside the same triangles and lines drawn bare in the view's context. Run under
# xvfb-run -s "-screen 0 1920x1080x24".
add_executable(bench_dsp_views ${CMAKE_CURRENT_LIST_DIR}/bench_dsp_views.cpp)
target_link_libraries(bench_dsp_views PRIVATE OruDsp benchmark::benchmark)
target_include_directories(bench_dsp_views PRIVATE ${PROJECT_SOURCE_DIR})
