# OpenGL frames at 1920 x 1080 stage by stage: the clear, a texture upload, labels from glyph lists, the
# read-back, a capture and a frame shown in a window. Run under xvfb-run with a screen that large.
add_executable(bench_glframe ${CMAKE_CURRENT_LIST_DIR}/bench_glframe.cpp)
target_link_libraries(bench_glframe PRIVATE OruCore benchmark::benchmark)
