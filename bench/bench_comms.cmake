# Sentences through framing and decoding on ports wired as in an installation, beside gpsd's gpsdecode on the same bytes.
add_executable(bench_comms ${CMAKE_CURRENT_LIST_DIR}/bench_comms.cpp)
target_link_libraries(bench_comms PRIVATE OruComms benchmark::benchmark)
