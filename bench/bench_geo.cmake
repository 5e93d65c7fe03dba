# Geographic to grid and back: our transverse Mercator beside PROJ's C API on the same points.
# PROJ is optional (Debian libproj-dev): without it only our own figures are measured.
add_executable(bench_geo ${CMAKE_CURRENT_LIST_DIR}/bench_geo.cpp)
target_link_libraries(bench_geo PRIVATE OruData benchmark::benchmark)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LUMARO_PROJ QUIET IMPORTED_TARGET proj)
endif()
if(LUMARO_PROJ_FOUND)
  target_link_libraries(bench_geo PRIVATE PkgConfig::LUMARO_PROJ)
  target_compile_definitions(bench_geo PRIVATE LUMARO_HAVE_PROJ=1)
endif()
