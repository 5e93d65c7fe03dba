# The sequencer's packet handler: what one ping line, one profile and one status packet cost on the library's receive thread.
add_executable(bench_kel4 ${CMAKE_CURRENT_LIST_DIR}/bench_kel4.cpp)
target_link_libraries(bench_kel4 PRIVATE OruKel4 benchmark::benchmark)
