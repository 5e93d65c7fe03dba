# The plan, section and perspective views: a 1920 x 1080 frame of a seabed, a route and a section drawn
# through each view beside the same triangles and lines drawn bare in the view's context, and the share of
# a CPU a normal program keeps beside the main loop drawing the perspective view on it. Run under
# xvfb-run -s "-screen 0 1920x1080x24", with LP_NUM_THREADS=0 for the share.
add_executable(bench_dsp_views ${CMAKE_CURRENT_LIST_DIR}/bench_dsp_views.cpp)
target_link_libraries(bench_dsp_views PRIVATE OruDsp OruApp benchmark::benchmark)
target_include_directories(bench_dsp_views PRIVATE ${PROJECT_SOURCE_DIR})
