# The Windows API functions that the program calls, supplied over the X11 backend.
file(GLOB winapi_sources CONFIGURE_DEPENDS forms/winapi_x11/*.cpp)
target_sources(forms PRIVATE ${winapi_sources})

find_package(X11 REQUIRED)
if(NOT TARGET X11::Xext OR NOT TARGET X11::Xrandr)
  message(FATAL_ERROR "Xlib's Shape and RandR extensions are needed: libxext-dev, libxrandr-dev")
endif()
target_link_libraries(forms PUBLIC X11::X11 X11::Xext X11::Xrandr)

# The picture and the icon, compiled in.
include(cmake/embed.cmake)
embed_resources(${PROJECT_BINARY_DIR}/resources.cpp
  FACE ${PROJECT_SOURCE_DIR}/face/assets/face.bmp
  EYES ${PROJECT_SOURCE_DIR}/face/assets/face.ico)
add_library(program_resources OBJECT ${PROJECT_BINARY_DIR}/resources.cpp)
target_include_directories(program_resources PRIVATE ${PROJECT_SOURCE_DIR})

add_executable(glimmerkin forms/x11/entry.cpp forms/library_replacements.cpp)
target_link_libraries(glimmerkin PRIVATE program program_resources strict)
if(NOT GLIMMERKIN_SANITIZE)
  # The C++ library's pages of its own, not all of a shared one's: a smaller, faster start.
  target_link_options(glimmerkin PRIVATE -static-libstdc++ -static-libgcc -s -Wl,--as-needed)
endif()
set_target_properties(glimmerkin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(program_target glimmerkin)

# --help and --version tell the project's version.
target_include_directories(forms PRIVATE ${GLIMMERKIN_GENERATED_DIR})
