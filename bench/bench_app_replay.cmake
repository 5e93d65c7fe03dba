# Replay pace: four interleaved 5 Hz heads played back at speed 100 on a 50 ms real-clock trigger; how late
# each image is broadcast against its recorded time, and whether every image goes out once, in order.
add_executable(bench_app_replay ${CMAKE_CURRENT_LIST_DIR}/bench_app_replay.cpp)
target_link_libraries(bench_app_replay PRIVATE OruApp benchmark::benchmark)
