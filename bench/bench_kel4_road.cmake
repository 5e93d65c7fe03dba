# The whole road from a simulated head on loopback to the sonar task (and on through the main loop to a paint): images and lines a second delivered,
# beside the library alone on the same head and the library's in-process assembly, in one program.
add_executable(bench_kel4_road ${CMAKE_CURRENT_LIST_DIR}/bench_kel4_road.cpp)
# The C interface must come from the shared library the sequencer uses, so the program's own calls
# reach the same network: its file goes on the link line before the internal archive (as a target
# it would be merged into its later place), and the archive then gives only the network objects of
# the in-process assembly, none of the interface.
target_link_libraries(bench_kel4_road PRIVATE OruApp OruKel4 $<TARGET_FILE:LumaroComms> LumaroCommsInternal benchmark::benchmark)
target_compile_definitions(bench_kel4_road PRIVATE LUMSIM_FILE="$<TARGET_FILE:lumsim>")
add_dependencies(bench_kel4_road lumsim)
