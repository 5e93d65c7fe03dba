# Sensor buffers of the vehicle model: insertion with purging, and lookups beside a sorted vector with upper_bound.
add_executable(bench_snsrbuf ${CMAKE_CURRENT_LIST_DIR}/bench_snsrbuf.cpp)
target_link_libraries(bench_snsrbuf PRIVATE OruVehicle benchmark::benchmark)
