# A build signed with a throwaway self-signed certificate made here: the program and the installer
# carry its signature (osslsigncode verify), the password is in none of the build's files, and the
# build that was not given one signs nothing. Leaves the signed build for the tests in Wine.
#   cmake -DSOURCE=... -DBINARY=... -DTOOLCHAIN=... -DUNSIGNED=<an unsigned build's exe> -P signing_check.cmake
find_program(OPENSSL openssl REQUIRED)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${what} failed:\n${output}")
  endif()
endfunction()

set(subject "/CN=Glimmerkin test signer")
run("openssl req" ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ${BINARY}/key.pem -out ${BINARY}/cert.pem
    -days 2 -subj ${subject})
string(RANDOM LENGTH 24 password)
file(WRITE ${BINARY}/password "${password}\n")
run("openssl pkcs12" ${OPENSSL} pkcs12 -export -in ${BINARY}/cert.pem -inkey ${BINARY}/key.pem
    -out ${BINARY}/signer.p12 -passout file:${BINARY}/password)
file(REMOVE ${BINARY}/key.pem)

set(build ${BINARY}/build)
run("configuring the signed build" ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} --toolchain ${TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=MinSizeRel -DGLIMMERKIN_SIGN_PKCS12=${BINARY}/signer.p12
    -DGLIMMERKIN_SIGN_PASSWORD_FILE=${BINARY}/password)
run("the signed build" ${CMAKE_COMMAND} --build ${build} --parallel 8)
execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${build} cpack -G NSIS RESULT_VARIABLE failed
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cpack -G NSIS of the signed build failed:\n${output}")
endif()
file(GLOB installer ${build}/Glimmerkin-*-win32.exe)

foreach(exe ${build}/Glimmerkin.exe ${installer})
  execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile ${BINARY}/cert.pem -in ${exe}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "Subject: ${subject}" signer)
  if(failed OR NOT output MATCHES "Signature verification: ok" OR signer EQUAL -1)
    message(FATAL_ERROR "${exe} is not signed by ${subject}:\n${output}")
  endif()
endforeach()

execute_process(COMMAND ${OSSLSIGNCODE} verify -in ${UNSIGNED} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(NOT failed)
  message(FATAL_ERROR "${UNSIGNED}, built without a certificate, has a signature")
endif()

# Only the file holds the password: no command line, cache or script of the build.
execute_process(COMMAND grep -rlF -- ${password} ${build} RESULT_VARIABLE missing OUTPUT_VARIABLE found)
if(missing EQUAL 0)
  message(FATAL_ERROR "the password is in ${found}")
endif()
