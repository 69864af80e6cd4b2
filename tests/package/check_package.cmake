# Installs the build into a scratch prefix, then configures, builds and runs tests/package/host
# against the installed package only. Run with cmake -P and:
#   BUILD_DIR, SOURCE_DIR, WORK_DIR, C_COMPILER, C_FLAGS (the sanitizer flags of the build, if any),
#   VERSION (what the host must print)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/engine.h include/corvel_version.h)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
# Only the scratch prefix is searched, so the host cannot pick up the build tree by accident.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/host -B ${WORK_DIR}/host
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${C_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run(${WORK_DIR}/host/corvel_host)
if(NOT output STREQUAL "Corvel ${VERSION}\n")
  message(FATAL_ERROR "the host printed '${output}', expected 'Corvel ${VERSION}'")
endif()
run(${prefix}/bin/corvel --version)
message(STATUS "installed package works: ${output}")
