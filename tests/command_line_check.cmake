# The native program's command line, without a display: cmake -DEXE=... -DVERSION=... -P this
unset(ENV{DISPLAY})
function(run expected_status expected_out expected_err)
  execute_process(COMMAND ${EXE} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 10)
  if(NOT status STREQUAL expected_status OR NOT out MATCHES "${expected_out}" OR NOT err MATCHES "${expected_err}")
    message(FATAL_ERROR "glimmerkin ${ARGN}: status ${status} (expected ${expected_status})\n"
                        "stdout: ${out}\nstderr: ${err}")
  endif()
endfunction()

string(REPLACE "." "\\." version "${VERSION}")
run(0 "^glimmerkin ${version}\n$" "^$" --version)
run(0 "^Usage: glimmerkin \\[--help \\| --version\\]\n.*--version  show the version" "^$" --help)
run(2 "^$" "^glimmerkin: unknown option '--frobnicate'\nTry 'glimmerkin --help'\\.\n$" --frobnicate)
run(2 "^$" "^glimmerkin: unexpected argument 'extra'\n" --version extra)
# Output that cannot be written is an error, not a silent success.
if(EXISTS /dev/full)
  execute_process(COMMAND ${EXE} --version OUTPUT_FILE /dev/full RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "cannot write to standard output")
    message(FATAL_ERROR "--version into a full disk: status ${status}, stderr: ${err}")
  endif()
endif()
