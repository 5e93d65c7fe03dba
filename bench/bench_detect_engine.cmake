# One image through the detect-and-track engine (2000 x 512, the movement image shown) beside the same work in OpenCV core on one thread, when OpenCV is installed.
find_path(LUMARO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(LUMARO_OPENCV_CORE opencv_core)

add_executable(bench_detect_engine ${CMAKE_CURRENT_LIST_DIR}/bench_detect_engine.cpp)
target_link_libraries(bench_detect_engine PRIVATE OruKel4 lumaro_detectkit benchmark::benchmark)
if(LUMARO_OPENCV_INCLUDE AND LUMARO_OPENCV_CORE)
  target_compile_definitions(bench_detect_engine PRIVATE LUMARO_BENCH_OPENCV=1)
  target_include_directories(bench_detect_engine SYSTEM PRIVATE ${LUMARO_OPENCV_INCLUDE})
  target_link_libraries(bench_detect_engine PRIVATE ${LUMARO_OPENCV_CORE})
endif()
# Detect + Track loads the tracker kit from the program's library folder.
add_dependencies(bench_detect_engine kit_tracker)
