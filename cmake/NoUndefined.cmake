# Shared libraries resolve every symbol when they are linked (-z defs): a library that calls into one it
# does not link fails the build, instead of failing when the program loads it.
# Sanitizer builds go without: their run-time library lives in the program, so every shared library
# of such a build leaves the sanitizer's own symbols open on purpose.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _lumaro_build_type)
if(NOT LUMARO_SANITIZE AND NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_lumaro_build_type}} ${CMAKE_SHARED_LINKER_FLAGS}"
   MATCHES "-fsanitize")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,defs")
endif()
