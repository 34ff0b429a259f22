# Signs a Windows executable in place with Authenticode, for the build and for makensis:
#   cmake -DOSSLSIGNCODE=... -DPKCS12=... -DPASSWORD_FILE=... [-DTIMESTAMP_URL=...] -DFILE=... -P sign_file.cmake
# The password is read from its file by osslsigncode itself, so that no command line shows it.
set(timestamp "")
if(TIMESTAMP_URL)
  set(timestamp -ts ${TIMESTAMP_URL})
endif()
set(signed "${FILE}.signed")
file(REMOVE "${signed}")
execute_process(
  COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${PKCS12} -readpass ${PASSWORD_FILE} -h sha256
          -n "Tarvell's Glimmerkin" ${timestamp} -in ${FILE} -out ${signed}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  # Nothing unsigned is left to be taken for signed: the next build makes it again.
  file(REMOVE "${signed}" "${FILE}")
  message(FATAL_ERROR "cannot sign ${FILE} with ${PKCS12}: ${output}")
endif()
file(RENAME "${signed}" "${FILE}")
