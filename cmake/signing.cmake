# Signing the Windows executables (the program, the installer and its uninstaller), off unless a
# PKCS#12 file is given. How a release is signed: README.md, "Signed downloads".
set(GLIMMERKIN_SIGN_PKCS12 "" CACHE FILEPATH
  "A PKCS#12 file (.p12, .pfx) with the certificate and key that sign the Windows executables; empty: unsigned")
set(GLIMMERKIN_SIGN_PASSWORD_FILE "" CACHE FILEPATH "A file that holds the PKCS#12 file's password")
set(GLIMMERKIN_SIGN_TIMESTAMP_URL "" CACHE STRING "An RFC 3161 timestamping server for the signatures; empty: none")
if(NOT GLIMMERKIN_SIGN_PKCS12)
  return()
endif()
foreach(file IN ITEMS GLIMMERKIN_SIGN_PKCS12 GLIMMERKIN_SIGN_PASSWORD_FILE)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file}: no file \"${${file}}\"")
  endif()
endforeach()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "Signing needs osslsigncode (Debian's osslsigncode; tools/install-deps package-windows)")
endif()

set(GLIMMERKIN_SIGN_COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${OSSLSIGNCODE} -DPKCS12=${GLIMMERKIN_SIGN_PKCS12}
    -DPASSWORD_FILE=${GLIMMERKIN_SIGN_PASSWORD_FILE} -DTIMESTAMP_URL=${GLIMMERKIN_SIGN_TIMESTAMP_URL})
set(sign_script ${CMAKE_CURRENT_LIST_DIR}/sign_file.cmake)
add_custom_command(TARGET Glimmerkin POST_BUILD
  COMMAND ${GLIMMERKIN_SIGN_COMMAND} -DFILE=$<TARGET_FILE:Glimmerkin> -P ${sign_script} VERBATIM)
# For makensis, which runs it through the shell with the file's name for %1 (see the installer's
# template). In single quotes: CPack would not keep double ones.
set(CPACK_GLIMMERKIN_SIGN "")
foreach(word IN LISTS GLIMMERKIN_SIGN_COMMAND ITEMS -DFILE=%1 -P ${sign_script})
  if(word MATCHES "'")
    message(FATAL_ERROR "Signing the installer cannot take a path with a single quote: ${word}")
  endif()
  string(APPEND CPACK_GLIMMERKIN_SIGN "'${word}' ")
endforeach()
