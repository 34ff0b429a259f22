# `cpack` in a build folder: the Debian package of the native build, the zip of the Windows one;
# `cpack -G NSIS` there makes the Windows installer, from our own template.
set(CPACK_PACKAGE_NAME glimmerkin)
set(CPACK_PACKAGE_VENDOR Tarvell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "face on the desktop whose eyes follow the mouse pointer")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES OFF)  # the linker strips already
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Kept apart: CPack leaves CPACK_PACKAGE_FILE_NAME set to the source package's name.
  set(GLIMMERKIN_WINDOWS_PACKAGE Glimmerkin-${PROJECT_VERSION}-win32)
  set(CPACK_PACKAGE_FILE_NAME ${GLIMMERKIN_WINDOWS_PACKAGE})
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/face/assets/face.ico)
  # Our own, for the template.
  set(CPACK_GLIMMERKIN_COPYRIGHT ${GLIMMERKIN_COPYRIGHT})
  set(CPACK_GLIMMERKIN_INSTALLER_README ${GLIMMERKIN_INSTALLER_README})
  # The template runs it once more itself, for the uninstaller.
  find_program(GLIMMERKIN_MAKENSIS makensis)
  set(CPACK_GLIMMERKIN_MAKENSIS makensis)
  if(GLIMMERKIN_MAKENSIS)
    set(CPACK_GLIMMERKIN_MAKENSIS ${GLIMMERKIN_MAKENSIS})
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/signing.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GLIMMERKIN_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)  # "games" is for programs in /usr/games
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded in a Wayland session only, so dpkg-shlibdeps does not see it: sd-bus.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libsystemd0)
  # The synopsis comes first by itself, from the summary. (No semicolons: CMake would split there.)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small window in the shape of a photographed face floats above all\n\
ordinary windows, and its eyes follow the mouse pointer anywhere on the\n\
screen. Drag it with the left mouse button. A double-click keeps its place\n\
and closes it.")
endif()
include(CPack)
