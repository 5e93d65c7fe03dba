# Four heads recorded through the data logger beside a plain write loop of the same bytes to the same folder.
# The logger's sources are built in, so the figure needs nothing else of the application library.
add_executable(bench_app_logger ${CMAKE_CURRENT_LIST_DIR}/bench_app_logger.cpp
               ${PROJECT_SOURCE_DIR}/app/record/ToLogger.cpp ${PROJECT_SOURCE_DIR}/app/record/ToLoggerRetention.cpp
               ${PROJECT_SOURCE_DIR}/app/record/ToLoggerName.cpp ${PROJECT_SOURCE_DIR}/app/tools/ToWnd.cpp
               ${PROJECT_SOURCE_DIR}/app/record/LogStream.cpp ${PROJECT_SOURCE_DIR}/app/base/DataFolderLock.cpp)
target_link_libraries(bench_app_logger PRIVATE OruKel4 benchmark::benchmark)
