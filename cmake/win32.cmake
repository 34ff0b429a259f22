# <windows.h> as the code that includes it wants it: the backend, the program through "winapi.h",
# and their tests.
add_library(windows_headers INTERFACE)
target_compile_definitions(windows_headers INTERFACE
  WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)
target_link_libraries(winapi_headers INTERFACE windows_headers)
target_link_libraries(forms PUBLIC windows_headers gdi32 user32 kernel32)
# MinGW's own printf family for the numbers' texts: C99 formats ("1E+07"), correctly rounded.
target_compile_definitions(pure PRIVATE __USE_MINGW_ANSI_STDIO=1)

# The picture, the icon, the version and the manifest, for the program and its tests alike.
add_library(program_resources OBJECT face/glimmerkin.rc)
target_include_directories(program_resources PRIVATE ${GLIMMERKIN_GENERATED_DIR})
# windres reports none of the files it reads: a changed one rebuilds the resources only so.
set_source_files_properties(face/glimmerkin.rc PROPERTIES OBJECT_DEPENDS
  "${PROJECT_SOURCE_DIR}/face/glimmerkin.manifest;${PROJECT_SOURCE_DIR}/face/assets/face.ico;${PROJECT_SOURCE_DIR}/face/assets/face.bmp")

add_executable(Glimmerkin WIN32 forms/win32/entry.cpp forms/library_replacements.cpp)
target_link_libraries(Glimmerkin PRIVATE program forms program_resources strict maths_without_errno)
target_link_options(Glimmerkin PRIVATE -s)
set_target_properties(Glimmerkin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(program_target Glimmerkin)
