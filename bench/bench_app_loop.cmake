# The main loop's trigger period over 20 s, idle and with 1000 posted jobs a second, beside a bare 50 ms
# clock_nanosleep loop in the same run.
add_executable(bench_app_loop ${CMAKE_CURRENT_LIST_DIR}/bench_app_loop.cpp)
target_link_libraries(bench_app_loop PRIVATE OruApp benchmark::benchmark)
