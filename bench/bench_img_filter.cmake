# The banded image filter beside OpenCV's row filters (filter2D and sepFilter2D), when OpenCV's image
# processing module is installed.
find_path(LUMARO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(LUMARO_OPENCV_CORE opencv_core)
find_library(LUMARO_OPENCV_IMGPROC opencv_imgproc)

add_executable(bench_img_filter ${CMAKE_CURRENT_LIST_DIR}/bench_img_filter.cpp)
target_link_libraries(bench_img_filter PRIVATE OruData benchmark::benchmark)
if(LUMARO_OPENCV_INCLUDE AND LUMARO_OPENCV_CORE AND LUMARO_OPENCV_IMGPROC)
  target_compile_definitions(bench_img_filter PRIVATE LUMARO_BENCH_OPENCV=1)
  target_include_directories(bench_img_filter SYSTEM PRIVATE ${LUMARO_OPENCV_INCLUDE})
  target_link_libraries(bench_img_filter PRIVATE ${LUMARO_OPENCV_CORE} ${LUMARO_OPENCV_IMGPROC})
endif()
