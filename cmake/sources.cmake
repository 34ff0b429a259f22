# Platform-free logic: the same sources on every system.
add_library(pure STATIC
  forms/numbers.cpp
  forms/circle_raster.cpp
  forms/circle_memory.cpp
  forms/reach.cpp
  forms/virtual_screen.cpp
  forms/file_names.cpp
  forms/display_names.cpp
  forms/wayland_session.cpp
  face/eye_tracking.cpp
  app/placement.cpp
  app/settings_place.cpp
)
# "winapi.h" is the Windows API that the program calls: the real one on Windows, ours elsewhere.
if(WIN32)
  set(winapi_dir forms/win32)
else()
  set(winapi_dir forms/winapi_x11)
endif()
target_include_directories(pure PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/forms/${FORMS_BACKEND}
  ${PROJECT_SOURCE_DIR}/${winapi_dir})
target_link_libraries(pure PRIVATE strict)
# Optimised for size, these would call floor and ceil in the maths library: the Linux program
# would load a library's pages for what is two instructions each.
if(NOT WIN32 AND CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  set_source_files_properties(forms/circle_raster.cpp forms/virtual_screen.cpp PROPERTIES COMPILE_OPTIONS -O2)
endif()

if(GLIMMERKIN_PURE_ONLY)
  return()
endif()

# The forms run time: one interface, one backend.
file(GLOB forms_backend_sources CONFIGURE_DEPENDS forms/${FORMS_BACKEND}/*.cpp)
list(FILTER forms_backend_sources EXCLUDE REGEX "/entry\\.cpp$")
add_library(forms STATIC forms/form.cpp forms/timer.cpp forms/locale_numbers.cpp ${forms_backend_sources})
target_link_libraries(forms PUBLIC pure PRIVATE strict)

# The program's own code, without the entry point, so that the tests can link it.
add_library(program STATIC
  app/app_modul.cpp
  app/commands.cpp
  face/f_cursor_gaze.cpp
  trimmer/c_trimmer.cpp
)
target_link_libraries(program PUBLIC forms PRIVATE strict)

include(cmake/${FORMS_BACKEND}.cmake)
