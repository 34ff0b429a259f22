# The native program's command line, and what it says when it cannot open the display, without a
# server: cmake -DEXE=... -DVERSION=... -DBINARY=... -P this
unset(ENV{DISPLAY})
set(tmp ${BINARY}/command_line_check)
file(REMOVE_RECURSE ${tmp})
file(MAKE_DIRECTORY ${tmp}/runtime)
file(CHMOD ${tmp}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{XDG_RUNTIME_DIR} ${tmp}/runtime)

# run(STATUS STDOUT STDERR ARGS... [EXE path] [ENV name=value...]): the outputs as regular expressions.
function(run expected_status expected_out expected_err)
  cmake_parse_arguments(PARSE_ARGV 3 run "" "EXE" "ENV")
  set(exe ${EXE})
  if(run_EXE)
    set(exe ${run_EXE})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${run_ENV} ${exe} ${run_UNPARSED_ARGUMENTS}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 10)
  if(NOT status STREQUAL expected_status OR NOT out MATCHES "${expected_out}" OR NOT err MATCHES "${expected_err}")
    file(REMOVE_RECURSE ${tmp})
    message(FATAL_ERROR "${run_ENV} ${exe} ${run_UNPARSED_ARGUMENTS}: status ${status} (expected ${expected_status})\n"
                        "stdout: ${out}\nstderr: ${err}")
  endif()
endfunction()

string(REPLACE "." "\\." version "${VERSION}")
run(0 "^glimmerkin ${version}\n$" "^$" --version)
run(0 "^Usage: glimmerkin \\[--help \\| --version\\]\n.*--version  show the version" "^$" --help)
# One line each, naming what is wrong.
set(try " \\(try 'glimmerkin --help'\\)\n$")
run(2 "^$" "^glimmerkin: unknown option '--frobnicate'${try}" --frobnicate)
run(2 "^$" "^glimmerkin: unknown option '-x'${try}" -x extra)
run(2 "^$" "^glimmerkin: unexpected argument 'extra': the program takes no arguments${try}" extra)
run(2 "^$" "^glimmerkin: unexpected argument '-': the program takes no arguments${try}" -)
run(2 "^$" "^glimmerkin: unexpected argument 'extra' after --version${try}" --version extra)
run(2 "^$" "^glimmerkin: unexpected argument '--help' after --help${try}" --help --help)
run(1 "^$" "^glimmerkin: cannot open the X display: DISPLAY is not set\n$")
run(1 "^$" "^glimmerkin: cannot open the X display: DISPLAY is set to nothing\n$" ENV DISPLAY=)
run(1 "^$" "^glimmerkin: cannot open the X display garbage: not a display name, which is like :0 or host:0\n$"
    ENV DISPLAY=garbage)

# --help names the file this copy keeps its place in: beside a build; in the user's folder for
# an installed copy (bin/../share/glimmerkin/installed), which reads a file left beside it until
# the user's own exists.
get_filename_component(build_folder ${EXE} DIRECTORY)
get_filename_component(build_folder ${build_folder} REALPATH)
run(0 "keeps the place in\n  ${build_folder}/glimmerkin\\.ini\n\n" "^$" --help)
file(COPY ${EXE} DESTINATION ${tmp}/prefix/bin)
file(WRITE ${tmp}/prefix/share/glimmerkin/installed "")
set(installed ${tmp}/prefix/bin/glimmerkin)
run(0 "keeps the place in\n  ${tmp}/config/glimmerkin/glimmerkin\\.ini\n\n" "^$"
    --help EXE ${installed} ENV XDG_CONFIG_HOME=${tmp}/config)
run(0 "keeps the place in\n  ${tmp}/home/\\.config/glimmerkin/glimmerkin\\.ini\n\n" "^$"
    --help EXE ${installed} ENV --unset=XDG_CONFIG_HOME HOME=${tmp}/home)
run(0 "This copy keeps no place: it finds no file to keep it in\\.\n\n" "^$"
    --help EXE ${installed} ENV --unset=XDG_CONFIG_HOME --unset=HOME)
file(WRITE ${tmp}/prefix/bin/glimmerkin.ini "[Tarvell's Glimmerkin]\r\nTop=0\r\n")
run(0 "keeps the place in\n  ${tmp}/config/glimmerkin/glimmerkin\\.ini\nand reads it from ${tmp}/prefix/bin/glimmerkin\\.ini until"
    "^$" --help EXE ${installed} ENV XDG_CONFIG_HOME=${tmp}/config)

# Output that cannot be written is an error, not a silent success.
if(EXISTS /dev/full)
  execute_process(COMMAND ${EXE} --version OUTPUT_FILE /dev/full RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err MATCHES "cannot write to standard output")
    message(FATAL_ERROR "--version into a full disk: status ${status}, stderr: ${err}")
  endif()
endif()
file(REMOVE_RECURSE ${tmp})
