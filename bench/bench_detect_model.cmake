# The detect-and-track target model: the engine's log writer beside spdlog's async logger and a thread per line; a long track's assignment beside one copy.
# spdlog is optional (Debian libspdlog-dev): without it only our own figures are measured.
add_executable(bench_detect_model ${CMAKE_CURRENT_LIST_DIR}/bench_detect_model.cpp)
target_link_libraries(bench_detect_model PRIVATE OruKel4 benchmark::benchmark)
find_package(spdlog QUIET)
if(spdlog_FOUND)
  target_link_libraries(bench_detect_model PRIVATE spdlog::spdlog)
  target_compile_definitions(bench_detect_model PRIVATE LUMARO_HAVE_SPDLOG=1)
endif()
