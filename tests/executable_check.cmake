# What a user gets must start on a bare system and stay small: a Windows program may load only
# Windows' own libraries, a Linux one only the C library and the X libraries it speaks through
# (a compiler flag can quietly add the maths or the C++ library).
#   cmake -DEXE=... -DOBJDUMP=objdump -DALLOWED=regex -DMAX_BYTES=... -P executable_check.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the headers of ${EXE}")
endif()
# PE names its libraries "DLL Name: X", ELF "NEEDED X".
string(REGEX MATCHALL "(DLL Name:|NEEDED) +[^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "no libraries found in ${EXE}")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^(DLL Name:|NEEDED) +" "" library "${import}")
  if(NOT library MATCHES "${ALLOWED}")
    message(FATAL_ERROR "${EXE} needs ${library}, which it should not")
  endif()
endforeach()

file(SIZE ${EXE} bytes)
if(bytes GREATER MAX_BYTES)
  message(FATAL_ERROR "${EXE} has grown to ${bytes} bytes (at most ${MAX_BYTES})")
endif()
message(STATUS "${EXE}: ${bytes} bytes, libraries: ${imports}")
