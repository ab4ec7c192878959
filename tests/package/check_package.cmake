# Installs the built library into a fresh prefix, then configures (the
# default way: no generator, no run-path settings), builds and runs the
# consumer in tests/package/consumer against it.
# -DBUILD_DIR=<build tree> -DCONSUMER=<consumer source> -DWORK=<scratch dir>
foreach(_v BUILD_DIR CONSUMER WORK)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "check_package: ${_v} not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_rc}):\n${_out}\n${_err}")
  endif()
  set(_step_out "${_out}" PARENT_SCOPE)
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/prefix)
step("configure" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/build -DCMAKE_PREFIX_PATH=${WORK}/prefix)
step("build" ${CMAKE_COMMAND} --build ${WORK}/build)
step("run" ${WORK}/build/consumer)
# The switch, the release facts printed by the test aid (their values are
# the build's), and the other two test aids' results.
set(_expected "^switch 7\n  Version: \\[[^\n]*\\]\n  Release: \\[[^\n]*\\]\n  Description: \\[[^\n]*\\]\n  Date: \\[[^\n]*\\]\nhook 1 impersonation 1 reverted 1\n$")
if(NOT _step_out MATCHES "${_expected}")
  message(FATAL_ERROR "consumer printed \"${_step_out}\", not the switch, the release facts and \"hook 1 impersonation 1 reverted 1\"")
endif()
message(STATUS "installed package: consumer built and ran")
file(REMOVE_RECURSE ${WORK})
