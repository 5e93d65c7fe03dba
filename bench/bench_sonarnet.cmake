# Benchmarks of the sonar network library's ping road.

# Assembly in process: recorded line datagrams straight into the receive dispatch, beside memcpy.
add_executable(bench_ping_assembly ${CMAKE_CURRENT_LIST_DIR}/bench_ping_assembly.cpp)
target_link_libraries(bench_ping_assembly PRIVATE LumaroCommsInternal benchmark::benchmark)

# On loopback: the simulated head's pings through the library, beside a bare receive loop.
add_executable(bench_ping_loopback ${CMAKE_CURRENT_LIST_DIR}/bench_ping_loopback.cpp)
target_link_libraries(bench_ping_loopback PRIVATE LumaroCommsInternal benchmark::benchmark)
target_compile_definitions(bench_ping_loopback PRIVATE LUMSIM_FILE="$<TARGET_FILE:lumsim>")
add_dependencies(bench_ping_loopback lumsim)
