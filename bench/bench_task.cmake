# Images through a task's whole path on a producer and the main thread, beside a memcpy of the image.
add_executable(bench_task_path ${CMAKE_CURRENT_LIST_DIR}/bench_task_path.cpp)
target_link_libraries(bench_task_path PRIVATE OruTask benchmark::benchmark)
