# The Windows installer as `cpack -G NSIS` makes it, remade only when what it holds or how it is
# made has changed since (tools/test.sh makes it before the tests, so that the tests try the very
# file it ships); it must stay small.
#   cmake -DBINARY=build/windows -DINSTALLER=... -DINPUTS=a;b -DCPACK=cpack -DMAX_BYTES=... -P installer_package.cmake
set(stale FALSE)
foreach(input IN LISTS INPUTS)
  # Also true when the installer is not there yet.
  if("${input}" IS_NEWER_THAN "${INSTALLER}")
    set(stale TRUE)
  endif()
endforeach()
if(stale)
  execute_process(COMMAND ${CPACK} -G NSIS WORKING_DIRECTORY ${BINARY} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "cpack -G NSIS failed:\n${output}")
  endif()
endif()
if(NOT EXISTS "${INSTALLER}")
  message(FATAL_ERROR "cpack -G NSIS made no ${INSTALLER}")
endif()
file(SIZE "${INSTALLER}" bytes)
if(bytes GREATER MAX_BYTES)
  message(FATAL_ERROR "${INSTALLER} has grown to ${bytes} bytes (at most ${MAX_BYTES})")
endif()
message(STATUS "${INSTALLER}: ${bytes} bytes")
