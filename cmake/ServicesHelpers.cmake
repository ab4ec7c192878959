# platform_component(<name> [DEPENDS <targets>...]): one platform stand-in
# layer, built as its own shared library kqplatform_<name> (target
# services::platform_<name>) from src/*.cpp, publishing its include/ folder.
function(platform_component name)
  cmake_parse_arguments(PC "" "" "DEPENDS" ${ARGN})
  set(_t platform_${name})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${_t} SHARED ${_srcs})
  add_library(services::${_t} ALIAS ${_t})
  set_target_properties(${_t} PROPERTIES OUTPUT_NAME kqplatform_${name} EXPORT_NAME ${_t})
  target_compile_definitions(${_t} PRIVATE KQ_PLATFORM_BUILD)
  target_include_directories(${_t} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${_t} PUBLIC platform_base ${PC_DEPENDS})
  target_link_libraries(services_platform INTERFACE ${_t})
  install(TARGETS ${_t} EXPORT servicesTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# services_test_dir(<dir>): one GoogleTest program per folder of *_test.cpp
# files; every test case is its own ctest test, so each runs in a fresh process.
# Test programs hold the library's objects themselves (services_objects), so
# internal functions are reachable; the platform layers stay shared libraries.
function(services_test_dir dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/*_fixture.cpp)
  if(NOT _srcs)
    return()
  endif()
  file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
  string(REPLACE "/" "_" _name "test_${_rel}")
  add_executable(${_name} ${_srcs})
  target_link_libraries(${_name} PRIVATE services_objects services::platform
                        services_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES TIMEOUT 60 ENVIRONMENT "KQ_TEST_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
