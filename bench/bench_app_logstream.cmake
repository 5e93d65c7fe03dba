# Recording four heads into a log file beside a plain write loop of the same bytes to the same folder.
# The writer's sources are built in, so the figure needs nothing of the application library.
add_executable(bench_app_logstream ${CMAKE_CURRENT_LIST_DIR}/bench_app_logstream.cpp
               ${PROJECT_SOURCE_DIR}/app/LogStream.cpp)
target_link_libraries(bench_app_logstream PRIVATE OruData benchmark::benchmark)
