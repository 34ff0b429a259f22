# The server is spoken to through libxcb and its libraries for the extensions and the window
# manager's hints, not Xlib: a smaller resident program.
find_package(PkgConfig)
set(xcb_modules xcb xcb-shape xcb-randr xcb-xinput xcb-sync xcb-icccm xcb-ewmh)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(XCB IMPORTED_TARGET ${xcb_modules})
endif()
if(NOT TARGET PkgConfig::XCB)
  message(FATAL_ERROR "libxcb with its Shape, RandR, XInput, SYNC, ICCCM and EWMH libraries is needed, found "
    "through pkg-config: Debian's pkg-config libxcb1-dev libxcb-shape0-dev libxcb-randr0-dev libxcb-xinput-dev libxcb-sync-dev "
    "libxcb-icccm4-dev libxcb-ewmh-dev (tools/install-deps run)")
endif()
target_link_libraries(forms PUBLIC PkgConfig::XCB)

# In a Wayland session the pointer comes over the session bus from the compositor's own shell
# (forms/dbus/), through sd-bus; a failure the user can mend is sent as a desktop notification.
if(PKG_CONFIG_FOUND)
  pkg_check_modules(SYSTEMD IMPORTED_TARGET libsystemd)
endif()
if(NOT TARGET PkgConfig::SYSTEMD)
  message(FATAL_ERROR "sd-bus from libsystemd is needed, found through pkg-config: Debian's libsystemd-dev "
    "(tools/install-deps run)")
endif()
# Its headers only: libsystemd is loaded only when the bus is wanted (forms/dbus/sd_bus_library.h).
target_sources(forms PRIVATE forms/dbus/compositor_pointer.cpp forms/dbus/notification.cpp forms/dbus/session_bus.cpp
  forms/dbus/sd_bus_library.cpp)
target_include_directories(forms PUBLIC $<TARGET_PROPERTY:PkgConfig::SYSTEMD,INTERFACE_INCLUDE_DIRECTORIES>)
# The KWin script that the program hands to KWin: a build finds it beside itself, as a portable copy does.
configure_file(${PROJECT_SOURCE_DIR}/dist/glimmerkin-pointer.js ${PROJECT_BINARY_DIR}/glimmerkin-pointer.js COPYONLY)

# The picture and the icon, compiled in.
include(cmake/embed.cmake)
embed_resources(${PROJECT_BINARY_DIR}/resources.cpp
  FACE ${PROJECT_SOURCE_DIR}/face/assets/face.bmp
  EYES ${PROJECT_SOURCE_DIR}/face/assets/face.ico)
add_library(program_resources OBJECT ${PROJECT_BINARY_DIR}/resources.cpp)
target_include_directories(program_resources PRIVATE ${PROJECT_SOURCE_DIR})

add_executable(glimmerkin forms/x11/entry.cpp forms/library_replacements.cpp)
target_link_libraries(glimmerkin PRIVATE program forms program_resources strict maths_without_errno)
if(NOT GLIMMERKIN_SANITIZE)
  # The C++ library's pages of its own, not all of a shared one's: a smaller, faster start.
  target_link_options(glimmerkin PRIVATE -static-libstdc++ -static-libgcc -s -Wl,--as-needed)
endif()
set_target_properties(glimmerkin PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(program_target glimmerkin)

# What the program does not call is left out: each function and datum in a section of its own.
foreach(part IN ITEMS pure program_pure forms_logic forms_posix forms_winapi forms program program_resources glimmerkin)
  target_compile_options(${part} PRIVATE -ffunction-sections -fdata-sections)
endforeach()
if(NOT GLIMMERKIN_SANITIZE)
  target_link_options(glimmerkin PRIVATE -Wl,--gc-sections)
endif()
