# Configures fresh build trees as a machine without the XTest library would (its cache entry
# empty, so nothing finds it): the program alone configures, and asking for the tests there, or
# for tests without GoogleTest, fails with a message that names what is missing.
#   cmake -DSOURCE=... -DBINARY=... -DCOMPILER=... -P configure_check.cmake
function(configure name expect_success expect_text)
  set(tree ${BINARY}/${name})
  file(REMOVE_RECURSE ${tree})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} -DCMAKE_CXX_COMPILER=${COMPILER} -DX11_Xtst_LIB= ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${tree})
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the configuration failed:\n${output}")
  elseif(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the configuration went through")
  endif()
  string(FIND "${output}" "${expect_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: no \"${expect_text}\" in what it said:\n${output}")
  endif()
endfunction()

configure(program-alone TRUE "Generating done")
configure(tests-without-xtest FALSE "libxtst-dev" -DGLIMMERKIN_TESTS=ON)
configure(tests-without-googletest FALSE "googletest" -DGLIMMERKIN_TESTS=ON -DGLIMMERKIN_GOOGLETEST_DIR=${BINARY}/none)
