target_link_libraries(forms PUBLIC gdi32 user32 kernel32)
target_compile_definitions(pure PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)

add_executable(Glimmerkin WIN32 forms/win32/entry.cpp face/glimmerkin.rc)
target_link_libraries(Glimmerkin PRIVATE program strict -s)
set_target_properties(Glimmerkin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
