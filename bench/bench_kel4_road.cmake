# The whole road from a simulated head on loopback to the sonar task: images and lines a second delivered.
add_executable(bench_kel4_road ${CMAKE_CURRENT_LIST_DIR}/bench_kel4_road.cpp)
target_link_libraries(bench_kel4_road PRIVATE OruKel4 benchmark::benchmark)
target_compile_definitions(bench_kel4_road PRIVATE LUMSIM_FILE="$<TARGET_FILE:lumsim>")
add_dependencies(bench_kel4_road lumsim)
