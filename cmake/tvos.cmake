# Module declarations: each folder says once which sources, tests and benchmarks it adds,
# and tvos_finish() builds the targets from everything that was declared.
#
#   tvos_module(NAME
#     TARGET plat|base|core|setup|fixtures
#     SOURCES a.cpp b.cpp         (relative to the folder of the calling CMakeLists.txt)
#     TESTS ATest.cpp             (relative to tests/NAME/)
#     BENCH ABench.cpp)           (relative to bench/)
#
# plat: the layer, compiled as plain UTF-8. base: game code shared by the game and the
# installer (the file class). core: the game. setup: the installer. fixtures: writers of
# test data. Everything but plat compiles its quoted texts to Shift-JIS.

set(TVOS_GAME_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)

function(tvos_module name)
  cmake_parse_arguments(M "" "TARGET" "SOURCES;TESTS;BENCH" ${ARGN})
  if(NOT M_TARGET)
    message(FATAL_ERROR "tvos_module(${name}): TARGET is required")
  endif()
  set(srcs "")
  foreach(s IN LISTS M_SOURCES)
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TVOS_SOURCES_${M_TARGET} ${srcs})
  set(tests "")
  foreach(t IN LISTS M_TESTS)
    list(APPEND tests ${PROJECT_SOURCE_DIR}/tests/${name}/${t})
  endforeach()
  if(M_TARGET STREQUAL "plat")
    set_property(GLOBAL APPEND PROPERTY TVOS_TESTS_PLAIN ${tests})
  else()
    set_property(GLOBAL APPEND PROPERTY TVOS_TESTS_GAME ${tests})
  endif()
  set(benches "")
  foreach(b IN LISTS M_BENCH)
    list(APPEND benches ${PROJECT_SOURCE_DIR}/bench/${b})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TVOS_BENCH_SOURCES ${benches})
endfunction()

# Extra system libraries a target needs beyond the defaults.
function(tvos_link target)
  set_property(GLOBAL APPEND PROPERTY TVOS_LINK_${target} ${ARGN})
endfunction()

function(_tvos_library lib kind)
  get_property(srcs GLOBAL PROPERTY TVOS_SOURCES_${kind})
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${lib} STATIC ${srcs})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(NOT kind STREQUAL "plat")
    target_compile_options(${lib} PRIVATE ${TVOS_GAME_CHARSET_FLAGS})
  endif()
  get_property(extra GLOBAL PROPERTY TVOS_LINK_${kind})
  if(extra)
    target_link_libraries(${lib} PUBLIC ${extra})
  endif()
endfunction()

function(tvos_finish)
  _tvos_library(plat plat)
  target_link_libraries(plat PUBLIC PkgConfig::SDL2 Threads::Threads)

  _tvos_library(tvos_base base)
  target_link_libraries(tvos_base PUBLIC plat)

  _tvos_library(tvos_core core)
  target_link_libraries(tvos_core PUBLIC tvos_base plat PkgConfig::VORBISFILE)

  _tvos_library(setup_core setup)
  target_link_libraries(setup_core PUBLIC tvos_base plat)

  _tvos_library(tvos_fixtures fixtures)
  target_link_libraries(tvos_fixtures PUBLIC tvos_core)

  add_executable(TVOS ${PROJECT_SOURCE_DIR}/src/main/TVOS.cpp)
  target_compile_options(TVOS PRIVATE ${TVOS_GAME_CHARSET_FLAGS})
  target_link_libraries(TVOS PRIVATE tvos_core)

  add_executable(setup ${PROJECT_SOURCE_DIR}/src/main/setup.cpp)
  target_compile_options(setup PRIVATE ${TVOS_GAME_CHARSET_FLAGS})
  target_link_libraries(setup PRIVATE setup_core)

  get_property(plain_tests GLOBAL PROPERTY TVOS_TESTS_PLAIN)
  get_property(game_tests GLOBAL PROPERTY TVOS_TESTS_GAME)
  add_executable(tvos_tests ${plain_tests} ${game_tests})
  set_source_files_properties(${game_tests} PROPERTIES COMPILE_OPTIONS "${TVOS_GAME_CHARSET_FLAGS}")
  target_include_directories(tvos_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(tvos_tests PRIVATE TVOS_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(tvos_tests PRIVATE tvos_fixtures tvos_core setup_core tvos_base plat GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  # The whole-match tests hash the battle state several times a frame, which the sanitizers
  # slow down some tenfold; on a machine busy with the other tests even the normal build's
  # take minutes. The limit is there to end a test that hangs.
  if(TVOS_SANITIZE)
    set(test_timeout 900)
  else()
    set(test_timeout 600)
  endif()
  gtest_discover_tests(tvos_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${test_timeout})

  if(TVOS_BENCH)
    get_property(benches GLOBAL PROPERTY TVOS_BENCH_SOURCES)
    if(benches)
      add_executable(tvos_bench ${benches})
      set_source_files_properties(${benches} PROPERTIES COMPILE_OPTIONS "${TVOS_GAME_CHARSET_FLAGS}")
      target_include_directories(tvos_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/bench)
      target_link_libraries(tvos_bench PRIVATE tvos_fixtures tvos_core setup_core plat benchmark::benchmark benchmark::benchmark_main
                            PkgConfig::PIXMAN PkgConfig::SDL2)
    endif()
  endif()
endfunction()
