# The forward-looking task's image correlation beside OpenCV's template matching (TM_SQDIFF), when
# OpenCV's image processing module is installed.
find_path(LUMARO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(LUMARO_OPENCV_CORE opencv_core)
find_library(LUMARO_OPENCV_IMGPROC opencv_imgproc)

add_executable(bench_corrl ${CMAKE_CURRENT_LIST_DIR}/bench_corrl.cpp)
target_link_libraries(bench_corrl PRIVATE OruTask benchmark::benchmark)
if(LUMARO_OPENCV_INCLUDE AND LUMARO_OPENCV_CORE AND LUMARO_OPENCV_IMGPROC)
  target_compile_definitions(bench_corrl PRIVATE LUMARO_BENCH_OPENCV=1)
  target_include_directories(bench_corrl SYSTEM PRIVATE ${LUMARO_OPENCV_INCLUDE})
  target_link_libraries(bench_corrl PRIVATE ${LUMARO_OPENCV_CORE} ${LUMARO_OPENCV_IMGPROC})
endif()
