# One image's parent-target calls in the engine's order for 5 to 50 parents of 20 children with full histories.
add_executable(bench_detect_parents ${CMAKE_CURRENT_LIST_DIR}/bench_detect_parents.cpp)
target_link_libraries(bench_detect_parents PRIVATE OruKel4 lumaro_detectkit benchmark::benchmark)
