# platform_component(<name> [SUBSYSTEMS <folders>...] [DEPENDS <targets>...]):
# one platform stand-in layer, built as its own shared library
# kqplatform_<name> (target services::platform_<name>) from src/*.cpp (and
# <folder>/src/*.cpp of each subsystem), publishing its include/ folders.
function(platform_component name)
  cmake_parse_arguments(PC "" "" "DEPENDS;SUBSYSTEMS" ${ARGN})
  set(_t platform_${name})
  # A component of several subsystems keeps each in a folder of its own, with
  # its own include/ and src/; include/ beside them holds what they share.
  set(_roots ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_sub IN LISTS PC_SUBSYSTEMS)
    list(APPEND _roots ${CMAKE_CURRENT_SOURCE_DIR}/${_sub})
  endforeach()
  set(_srcs)
  set(_includes)
  foreach(_root IN LISTS _roots)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${_root}/src/*.cpp)
    list(APPEND _srcs ${_found})
    if(IS_DIRECTORY ${_root}/include)
      list(APPEND _includes ${_root}/include)
    endif()
  endforeach()
  add_library(${_t} SHARED ${_srcs})
  add_library(services::${_t} ALIAS ${_t})
  # Installed, the libraries find each other beside themselves.
  set_target_properties(${_t} PROPERTIES OUTPUT_NAME kqplatform_${name} EXPORT_NAME ${_t}
                                         INSTALL_RPATH "$ORIGIN")
  target_compile_definitions(${_t} PRIVATE KQ_PLATFORM_BUILD)
  foreach(_include IN LISTS _includes)
    target_include_directories(${_t} PUBLIC $<BUILD_INTERFACE:${_include}>)
    install(DIRECTORY ${_include}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endforeach()
  target_include_directories(${_t} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${_t} PUBLIC platform_base ${PC_DEPENDS})
  target_link_libraries(services_platform INTERFACE ${_t})
  install(TARGETS ${_t} EXPORT servicesTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# services_test_dir(<dir>): one GoogleTest program per folder of *_test.cpp
# files; every test case is its own ctest test, so each runs in a fresh process.
# Files named *_threads_test.cpp hold the cases that run code on two or more
# threads at once: they build into a second program of the folder, labelled
# "threads", which the ThreadSanitizer run picks by that label.
# Test programs hold the library's objects themselves (services_objects), so
# internal functions are reachable; the platform layers stay shared libraries.
function(services_test_dir dir)
  file(GLOB _all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB _fixtures CONFIGURE_DEPENDS ${dir}/*_fixture.cpp)
  set(_plain "")
  set(_threads "")
  foreach(_s IN LISTS _all)
    if(_s MATCHES "_threads_test\\.cpp$")
      list(APPEND _threads ${_s})
    else()
      list(APPEND _plain ${_s})
    endif()
  endforeach()
  file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
  string(REPLACE "/" "_" _name "test_${_rel}")
  if(_plain)
    _services_test_program(${_name} "" ${_plain} ${_fixtures})
  endif()
  if(_threads)
    _services_test_program(${_name}_threads threads ${_threads} ${_fixtures})
  endif()
endfunction()

function(_services_test_program name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE services_objects services::platform
                        services_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The per-user folders point into the build tree: no test reads or writes
  # the real home's settings (the launcher sets them for discovery and runs).
  set(_home ${CMAKE_CURRENT_BINARY_DIR}/home)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;HOME=${_home};XDG_CONFIG_HOME=${_home}/.config;XDG_DATA_HOME=${_home}/.local/share")
  set(_props TIMEOUT 60 ENVIRONMENT "KQ_TEST_DIR=${CMAKE_CURRENT_BINARY_DIR}")
  if(label)
    list(APPEND _props LABELS ${label})
  endif()
  if(label STREQUAL "threads")
    add_dependencies(tsan_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_props})
endfunction()

# services_area(<area> [USES <area>...] [CYCLE <area>...]): one folder of
# services/ as its own object library services_<area> ("io/format" becomes
# services_io_format). Sources are the folder's *.cpp files, its subfolders'
# too, except win64/ folders (Windows-only sources); areas do not nest. USES
# names the areas whose headers it includes; CYCLE names areas it uses that
# also use it back (the edge is declared on both sides, and says why beside
# it). A resources/messages_en.txt in the folder is the area's own message
# texts, added to the catalog when the library loads.
#
# The edges are enforced twice. scripts/check_includes holds every include to
# the declarations. And the compiler sees only the headers of the areas an
# area may reach: each area publishes its headers through an include root of
# its own, build/area_roots/<target>/{exported,internal}/services/<area>,
# links to include/services/<area> and services/<area> (target
# services_<area>_headers), and an area's object library links the roots of
# itself, of common, of the areas it declares and of those they declare in
# turn (their headers include those). An include of any other area's header
# then fails to compile: "fatal error: services/<area>/...: No such file or
# directory". services_wire_areas() makes the links once every area is
# declared.
function(services_area area)
  cmake_parse_arguments(SA "" "" "USES;CYCLE" ${ARGN})
  string(REPLACE "/" "_" _t "services_${area}")
  set(_dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE _subareas ${_dir}/*/CMakeLists.txt)
  if(_subareas)
    message(FATAL_ERROR "services_area(${area}): areas do not nest, but ${_subareas} lies inside it")
  endif()
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${_dir}/*.cpp)
  set(_srcs "")
  foreach(_s IN LISTS _all)
    if(NOT _s MATCHES "/win64/")
      list(APPEND _srcs ${_s})
    endif()
  endforeach()

  set(_res ${_dir}/resources/messages_en.txt)
  if(EXISTS ${_res})
    set(_gen ${CMAKE_CURRENT_BINARY_DIR}/generated/messages_en.cpp)
    set(_script ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake)
    string(REPLACE "/" "_" _sym "${area}")
    add_custom_command(
      OUTPUT ${_gen}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${_res} -DOUTPUT=${_gen}
              -DSYMBOL=services::resources::k_${_sym}_messages_en
              -DREGISTER=services/${area} -P ${_script}
      DEPENDS ${_res} ${_script}
      COMMENT "Embedding services/${area}/resources/messages_en.txt"
      VERBATIM)
    list(APPEND _srcs ${_gen})
  endif()

  if(_srcs)
    add_library(${_t} OBJECT ${_srcs})
  else()
    add_library(${_t} INTERFACE)
  endif()
  set_property(GLOBAL APPEND PROPERTY SERVICES_AREAS ${_t})
  if(_srcs)
    target_compile_definitions(${_t} PRIVATE KQ_SERVICES_BUILD)
    target_link_libraries(${_t} PUBLIC services_platform services_thirdparty)
  endif()
  set_property(GLOBAL PROPERTY SERVICES_AREA_USES_${_t} ${SA_USES} ${SA_CYCLE})

  # The area's include root.
  set(_root ${CMAKE_BINARY_DIR}/area_roots/${_t})
  _services_link(${_dir} ${_root}/internal/services/${area})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/include/services/${area})
    _services_link(${PROJECT_SOURCE_DIR}/include/services/${area} ${_root}/exported/services/${area})
  endif()
  # The two exported headers at include/services/ itself (scripts/check_includes
  # gives them the same areas).
  foreach(_top IN ITEMS "export.hpp:common" "feature_control.hpp:state")
    string(REPLACE ":" ";" _top "${_top}")
    list(GET _top 0 _file)
    list(GET _top 1 _owner)
    if(_owner STREQUAL area)
      _services_link(${PROJECT_SOURCE_DIR}/include/services/${_file} ${_root}/exported/services/${_file})
    endif()
  endforeach()
  add_library(${_t}_headers INTERFACE)
  target_include_directories(${_t}_headers INTERFACE ${_root}/exported ${_root}/internal)
endfunction()

# A symbolic link at <link> to <target>, made at configure time.
function(_services_link target link)
  get_filename_component(_parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

# services_wire_areas(): once every area is declared, links each area's
# object library to the include roots it may see (see services_area) and
# fails on a declared area that does not exist.
function(services_wire_areas)
  get_property(_areas GLOBAL PROPERTY SERVICES_AREAS)
  foreach(_a IN LISTS _areas)
    set(_seen ${_a} services_common)
    set(_todo ${_a})
    while(_todo)
      list(POP_FRONT _todo _cur)
      get_property(_uses GLOBAL PROPERTY SERVICES_AREA_USES_${_cur})
      foreach(_u IN LISTS _uses)
        string(REPLACE "/" "_" _ut "services_${_u}")
        if(NOT TARGET ${_ut}_headers)
          message(FATAL_ERROR "${_cur} uses ${_u}, which is no area of services/")
        endif()
        if(NOT _ut IN_LIST _seen)
          list(APPEND _seen ${_ut})
          list(APPEND _todo ${_ut})
        endif()
      endforeach()
    endwhile()
    get_target_property(_type ${_a} TYPE)
    if(_type STREQUAL "OBJECT_LIBRARY")
      list(TRANSFORM _seen APPEND _headers)
      target_link_libraries(${_a} PRIVATE ${_seen})
    endif()
  endforeach()
endfunction()
