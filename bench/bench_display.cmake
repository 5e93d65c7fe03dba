# OpenGL windows: a frame shown in a window (rendered, read back and painted) beside the same frame
# rendered into a capture buffer only. Run under xvfb-run (or on a desktop); without a display it says so.
add_executable(bench_display ${CMAKE_CURRENT_LIST_DIR}/bench_display.cpp)
target_link_libraries(bench_display PRIVATE OruCore benchmark::benchmark)
