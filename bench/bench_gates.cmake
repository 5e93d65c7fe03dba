# Digitisation gates of one ping: depth-window and bottom-tracking gates of up to 512 beams from real head poses.
add_executable(bench_gates ${CMAKE_CURRENT_LIST_DIR}/bench_gates.cpp)
target_link_libraries(bench_gates PRIVATE OruKel4 benchmark::benchmark)
