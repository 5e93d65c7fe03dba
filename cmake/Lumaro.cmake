# Helpers shared by every folder's CMakeLists.

# lumaro_test(<name> SOURCES ... LIBS ... [LABELS unit|gui|gl|net|slow ...] [TIMEOUT s])
# One GoogleTest program; each test case becomes a CTest test carrying the labels.
# Tests labelled net bind the fixed sonar ports. Each runs through cmake/netns-exec in a network
# namespace of its own, so they run side by side; where the configuring user cannot make one (not
# root, or unshare refused), they share one resource lock instead and run one after another.
# The programs whose tests hand data between threads also run under ThreadSanitizer: the test command
# builds them with the tsan preset (target lumaro_thread_tests) and runs the programs listed in
# thread-tests.txt of the build folder; those on the sonar ports are listed again in thread-tests-net.txt,
# for the test command to run them through cmake/netns-exec.
set(LUMARO_THREAD_TESTS
  core_test_tmsync core_gui_oruwnd core_gui_console core_gui_remote data_test_tgtimg_pool_threads
  data_test_tgtimg_flt data_test_spdsnd vehicle_test_snsrbuf_threads sys_test_Sync
  lum_network lum_dispatch lum_assembly lum_cmds lum_firmware lum_modifiers lum_gain_sim lum_hub lum_serial
  lum_vant lum_zoom_velo lum_survey lum_lifetimes lum_soak lum_units lum_gain
  demo_live comms_test_sport comms_test_lumheads comms_test_scommlines comms_gui_scomm comms_test_udp_link comms_gui_udp comms_test_sercomm
  task_test_path_threads task_test_tskfwd task_test_outbox app_AppLoopGui
  task_test_lumstatus task_gui_task_ctrls
  seq_test_kel4seq_threads seq_gui_scheduler seq_test_kel4_acq_threads seq_test_kel4_packets
  seq_test_pt_q51 seq_test_pt_sidus seq_gui_pt_controller seq_test_lum_md_log seq_test_lum_md_events
  seq_gui_lum_md_broadcasts seq_gui_lum_md_alarm_port seq_gui_lum_md_tracker seq_gui_lum_md_json
  app_gui_tologger app_gui_fileldr app_WkspClose app_ToFileRdr app_logstream
  program_firmware_update program_adv_offline program_cfg_page program_head_loss)
# The tests on the ports that are not GoogleTest programs put LUMARO_NETNS_EXEC in front of their
# command and LUMARO_PORT_LOCK (empty where every test gets a namespace) among their properties.
set(LUMARO_NETNS_EXEC ${CMAKE_CURRENT_LIST_DIR}/netns-exec)
set(LUMARO_PORT_LOCK "")
if(LUMARO_TESTS)
  execute_process(COMMAND id -u OUTPUT_VARIABLE _lumaro_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND unshare -n true RESULT_VARIABLE _lumaro_unshare OUTPUT_QUIET ERROR_QUIET)
  if(NOT _lumaro_uid STREQUAL "0" OR NOT _lumaro_unshare EQUAL 0)
    set(LUMARO_PORT_LOCK RESOURCE_LOCK lumaro_ports)
  endif()
endif()
if(LUMARO_TESTS AND NOT TARGET lumaro_thread_tests)
  add_custom_target(lumaro_thread_tests)
  string(REPLACE ";" "\n" _lumaro_thread_list "${LUMARO_THREAD_TESTS}")
  file(WRITE ${CMAKE_BINARY_DIR}/thread-tests.txt "${_lumaro_thread_list}\n")
  file(WRITE ${CMAKE_BINARY_DIR}/thread-tests-net.txt "")
  # The window test programs (labels gui and gl), for the check that each lists its tests without a
  # window system.
  file(WRITE ${CMAKE_BINARY_DIR}/window-test-programs.txt "")
endif()

function(lumaro_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(name IN_LIST LUMARO_THREAD_TESTS)
    add_dependencies(lumaro_thread_tests ${name})
    if("net" IN_LIST T_LABELS)
      file(APPEND ${CMAKE_BINARY_DIR}/thread-tests-net.txt "${name}\n")
    endif()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if("gui" IN_LIST T_LABELS OR "gl" IN_LIST T_LABELS)
    file(APPEND ${CMAKE_BINARY_DIR}/window-test-programs.txt "${name}\n")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # OpenGL tests run under Xvfb on the xcb platform (the offscreen platform has no OpenGL); their
  # programs must still list their tests without a display, since discovery runs outside Xvfb.
  set(qpa offscreen)
  if("gl" IN_LIST T_LABELS)
    set(qpa xcb)
  endif()
  # Discovery puts the emulator in front of each test's command (and of its own listing run).
  if("net" IN_LIST T_LABELS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${LUMARO_NETNS_EXEC})
  endif()
  # Discovery lists every program in a row before any test runs, and one listing past the limit fails the
  # whole ctest call: a program lists its tests without starting a window system (scripts/tests checks it).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # Properties handed through the discovery's PROPERTIES lose every list: "gl;net" or the three
  # environment variables are split into separate arguments, so only the first label or variable
  # arrived and what followed it (the time-out, the port lock) was taken as a property name. They
  # are set after discovery instead, from a file CTest includes once the discovered tests exist,
  # where each list stays one quoted value.
  # A test that runs the program in its own process without a scratch folder of its own writes to the data
  # and settings folders of the environment: they are the program's own under the build tree, never the
  # user's (a test that wants a fresh one still sets its own).
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home}/LumaroData ${home}/config)
  set(env "LUMARO_BUILD_DIR=${CMAKE_BINARY_DIR};LUMARO_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=${qpa}")
  string(APPEND env ";LUMARO_DATA=${home}/LumaroData;XDG_CONFIG_HOME=${home}/config")
  set(lock "")
  if("net" IN_LIST T_LABELS)
    string(REPLACE ";" " " lock "${LUMARO_PORT_LOCK}")
    # A live road drawn in software OpenGL counts its frames against the clock: it gets the machine
    # to itself, or the other GL tests beside it starve it of frames.
    if("gl" IN_LIST T_LABELS)
      set(lock "${lock} RUN_SERIAL TRUE")
    endif()
  endif()
  # SERIAL: the test needs the machine to itself (a window manager's stacking raced under the load of the
  # other OpenGL tests drawing beside it).
  if(T_SERIAL AND NOT lock MATCHES "RUN_SERIAL")
    set(lock "${lock} RUN_SERIAL TRUE")
  endif()
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${env_file}
       "foreach(t IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${T_LABELS}\" TIMEOUT ${T_TIMEOUT} ${lock}\n"
       "                       ENVIRONMENT \"${env}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()
