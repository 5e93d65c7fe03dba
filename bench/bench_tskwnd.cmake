# The sonar image window: a 512 x 1500 image drawn as a fan into a 1920 x 1080 view beside OpenCV's remap of
# the same picture on the CPU (when OpenCV's image processing module is installed), and the latency from an
# image's hand-over to the frame that shows it. Run under xvfb-run (or on a desktop).
find_path(LUMARO_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(LUMARO_OPENCV_CORE opencv_core)
find_library(LUMARO_OPENCV_IMGPROC opencv_imgproc)

add_executable(bench_tskwnd ${CMAKE_CURRENT_LIST_DIR}/bench_tskwnd.cpp)
target_link_libraries(bench_tskwnd PRIVATE OruTask benchmark::benchmark)
target_include_directories(bench_tskwnd PRIVATE ${PROJECT_SOURCE_DIR})
if(LUMARO_OPENCV_INCLUDE AND LUMARO_OPENCV_CORE AND LUMARO_OPENCV_IMGPROC)
  target_compile_definitions(bench_tskwnd PRIVATE LUMARO_BENCH_OPENCV=1)
  target_include_directories(bench_tskwnd SYSTEM PRIVATE ${LUMARO_OPENCV_INCLUDE})
  target_link_libraries(bench_tskwnd PRIVATE ${LUMARO_OPENCV_CORE} ${LUMARO_OPENCV_IMGPROC})
endif()
