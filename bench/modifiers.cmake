# Beamformer modifiers: the speed tables a production run computes, and the single-speed image.
add_executable(bench_modifiers ${CMAKE_CURRENT_LIST_DIR}/bench_modifiers.cpp)
target_link_libraries(bench_modifiers PRIVATE LumaroCommsInternal benchmark::benchmark)
