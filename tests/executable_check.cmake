# What a Windows user downloads: it must start on a bare system, so it may load only Windows'
# own libraries, and it must stay small.
#   cmake -DEXE=Glimmerkin.exe -DOBJDUMP=i686-w64-mingw32-objdump -DMAX_BYTES=... -P executable_check.cmake
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the headers of ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOUPPER "${dll}" dll)
  if(NOT dll MATCHES "^(GDI32|KERNEL32|USER32|MSVCRT)\\.DLL$")
    message(FATAL_ERROR "${EXE} needs ${dll}, which Windows does not bring")
  endif()
endforeach()

file(SIZE ${EXE} bytes)
if(bytes GREATER MAX_BYTES)
  message(FATAL_ERROR "${EXE} has grown to ${bytes} bytes (at most ${MAX_BYTES})")
endif()
message(STATUS "${EXE}: ${bytes} bytes, imports: ${imports}")
