# Segmentation of one movement image (2000 x 512) beside OpenCV's threshold and connected components on one thread, and the evaluation pass for context.
find_path(LUMARO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(LUMARO_OPENCV_CORE opencv_core)
find_library(LUMARO_OPENCV_IMGPROC opencv_imgproc)

add_executable(bench_detect_segment ${CMAKE_CURRENT_LIST_DIR}/bench_detect_segment.cpp)
target_link_libraries(bench_detect_segment PRIVATE OruKel4 lumaro_detectkit benchmark::benchmark)
if(LUMARO_OPENCV_INCLUDE AND LUMARO_OPENCV_CORE AND LUMARO_OPENCV_IMGPROC)
  target_compile_definitions(bench_detect_segment PRIVATE LUMARO_BENCH_OPENCV=1)
  target_include_directories(bench_detect_segment SYSTEM PRIVATE ${LUMARO_OPENCV_INCLUDE})
  target_link_libraries(bench_detect_segment PRIVATE ${LUMARO_OPENCV_IMGPROC} ${LUMARO_OPENCV_CORE})
endif()
