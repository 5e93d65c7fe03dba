# The tracker kit's Process on generated 2000 x 512 frames beside OpenCV's threshold and connected components of the same cells, and the engine's flipped widening hand-over beside OpenCV's flip and convert, on one thread.
find_path(LUMARO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(LUMARO_OPENCV_CORE opencv_core)
find_library(LUMARO_OPENCV_IMGPROC opencv_imgproc)

add_executable(bench_tracker_kit ${CMAKE_CURRENT_LIST_DIR}/bench_tracker_kit.cpp)
# The kit is linked here, not loaded: the benchmark measures its work, not its binding.
target_link_libraries(bench_tracker_kit PRIVATE kit_tracker OruKel4 lumaro_detectkit benchmark::benchmark)
if(LUMARO_OPENCV_INCLUDE AND LUMARO_OPENCV_CORE AND LUMARO_OPENCV_IMGPROC)
  target_compile_definitions(bench_tracker_kit PRIVATE LUMARO_BENCH_OPENCV=1)
  target_include_directories(bench_tracker_kit SYSTEM PRIVATE ${LUMARO_OPENCV_INCLUDE})
  target_link_libraries(bench_tracker_kit PRIVATE ${LUMARO_OPENCV_IMGPROC} ${LUMARO_OPENCV_CORE})
endif()
