# The layers, each a library, dependencies pointing down (docs/design.md):
#   program (app/, face/, trimmer/) -> forms run time (forms/) -> platform interface (forms/platform/)
#   <- one backend (forms/win32/, forms/x11/ or forms/null/)
# The Windows functions that the program calls (forms/winapi/) sit beside the forms run time,
# over the platform interface too. In the program, app/ (Main) includes face/, and face/ the
# settings commands (app/settings/), which include neither.

# Platform-free logic of the forms run time: no system, no backend, tested by tables.
add_library(pure STATIC
  forms/numbers.cpp
  forms/circle_raster.cpp
  forms/circle_memory.cpp
  forms/reach.cpp
  forms/virtual_screen.cpp
  forms/file_names.cpp
  forms/display_names.cpp
  forms/image_files.cpp
  forms/region_bands.cpp
  forms/screen_scale.cpp
  forms/profile.cpp
  forms/utf8.cpp
  forms/wayland_session.cpp
  forms/timer_schedule.cpp
  forms/compositor_position.cpp
  forms/settings_refusal.cpp
)
target_include_directories(pure PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pure PRIVATE strict maths_without_errno)
# Optimised for size, these would call floor and ceil in the maths library: the Linux program
# would load a library's pages for what is two instructions each.
if(NOT WIN32 AND CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  set_source_files_properties(forms/circle_raster.cpp forms/virtual_screen.cpp forms/screen_scale.cpp PROPERTIES COMPILE_OPTIONS -O2)
endif()

# "winapi.h", the Windows API that the program calls: on Windows <windows.h> itself
# (forms/winapi/windows/winapi.h), elsewhere our own declarations (forms/winapi/linux/winapi.h).
# Only the program and the Windows functions (forms/winapi) see this path; the forms run time
# never does.
add_library(winapi_headers INTERFACE)
if(WIN32)
  target_include_directories(winapi_headers INTERFACE ${PROJECT_SOURCE_DIR}/forms/winapi/windows)
else()
  target_include_directories(winapi_headers INTERFACE ${PROJECT_SOURCE_DIR}/forms/winapi/linux)
endif()

# The program's own platform-free logic.
add_library(program_pure STATIC
  face/eye_tracking.cpp
  app/placement.cpp
  app/settings/settings_place.cpp
)
target_link_libraries(program_pure PUBLIC pure winapi_headers PRIVATE strict maths_without_errno)

if(GLIMMERKIN_PURE_ONLY)
  return()
endif()

# The forms run time over the platform interface, compiled once for every backend.
add_library(forms_logic OBJECT
  forms/form.cpp
  forms/timer.cpp
  forms/picture.cpp
  forms/application.cpp
  forms/main_loop.cpp
  forms/locale_numbers.cpp
)
target_link_libraries(forms_logic PUBLIC pure PRIVATE strict maths_without_errno)

# A backend with the forms run time over it, as one archive, so that the run time's calls down
# and the backend's uses of the platform-free logic resolve in either order.
function(forms_library name)
  add_library(${name} STATIC $<TARGET_OBJECTS:forms_logic> ${ARGN})
  target_link_libraries(${name} PUBLIC pure PRIVATE strict maths_without_errno)
endfunction()

# The Windows functions that the program calls, over the platform interface: on Linux all of
# them, on Windows those that count in the program's pixels (forms/winapi/windows/); what they
# answer for a form's window is written once (forms/winapi/form_windows.h). In the backend's
# archive, as they call down into it.
if(WIN32)
  file(GLOB winapi_sources CONFIGURE_DEPENDS forms/winapi/windows/*.cpp)
else()
  file(GLOB winapi_sources CONFIGURE_DEPENDS forms/winapi/*.cpp)
endif()
add_library(forms_winapi OBJECT ${winapi_sources})
target_link_libraries(forms_winapi PUBLIC pure winapi_headers PRIVATE strict maths_without_errno)
set(forms_shared $<TARGET_OBJECTS:forms_winapi>)

if(NOT WIN32)
  # What the Linux backends share: files, the lock, stderr, texts, the executable's path.
  file(GLOB posix_sources CONFIGURE_DEPENDS forms/posix/*.cpp)
  add_library(forms_posix OBJECT ${posix_sources})
  target_link_libraries(forms_posix PUBLIC pure PRIVATE strict maths_without_errno)
  target_include_directories(forms_posix PRIVATE ${GLIMMERKIN_GENERATED_DIR})
  list(APPEND forms_shared $<TARGET_OBJECTS:forms_posix>)
endif()

file(GLOB forms_backend_sources CONFIGURE_DEPENDS forms/${FORMS_BACKEND}/*.cpp)
list(FILTER forms_backend_sources EXCLUDE REGEX "/entry\\.cpp$")
forms_library(forms ${forms_backend_sources} ${forms_shared})

# The program's own code, without the entry point, so that the tests can link it over either
# backend: the executable and the system's tests with `forms`, the logic's tests with `forms_null`.
add_library(program STATIC
  app/app_modul.cpp
  app/settings/commands.cpp
  face/f_cursor_gaze.cpp
  trimmer/c_trimmer.cpp
)
target_link_libraries(program PUBLIC program_pure PRIVATE strict maths_without_errno)

include(cmake/${FORMS_BACKEND}.cmake)

if(NOT WIN32)
  # In memory, for fast tests of the logic under the sanitizers.
  file(GLOB null_sources CONFIGURE_DEPENDS forms/null/*.cpp)
  forms_library(forms_null ${null_sources} ${forms_shared} ${PROJECT_BINARY_DIR}/resources.cpp)
endif()
