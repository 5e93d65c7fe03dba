# Helpers shared by every folder's CMakeLists.

# lumaro_test(<name> SOURCES ... LIBS ... [LABELS unit|gui|gl|net|slow ...] [TIMEOUT s])
# One GoogleTest program; each test case becomes a CTest test carrying the labels.
# Tests labelled net bind the fixed sonar ports, so they share one resource lock and never run together.
function(lumaro_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(props LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
            ENVIRONMENT "LUMARO_BUILD_DIR=${CMAKE_BINARY_DIR};LUMARO_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  if("net" IN_LIST T_LABELS)
    list(APPEND props RESOURCE_LOCK lumaro_ports)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
