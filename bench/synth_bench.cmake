# Rendering speed of the tone generator; included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
add_executable(synth_bench ${CMAKE_CURRENT_LIST_DIR}/synth_bench.cpp)
target_link_libraries(synth_bench PRIVATE quobb_media_tone benchmark::benchmark_main)

# The level of each octave of the opening music, flat and through the speaker voicing.
add_executable(speaker_levels ${CMAKE_CURRENT_LIST_DIR}/speaker_levels.cpp)
target_link_libraries(speaker_levels PRIVATE quobb_media_tone)
