# qarvin_add_test(NAME source...): one GoogleTest program, linked with the core, registered with CTest.
function(qarvin_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qarvin_core GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE QARVIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()
