# The one version, from project(): the Windows version resource, the native --version, the
# packages, the metainfo and the man page all take theirs from here, with this release date.
set(GLIMMERKIN_RELEASE_DATE 2026-12-22)
set(GLIMMERKIN_RELEASE_TIME "Tue, 22 Dec 2026 12:00:00 +0000")  # the same day, as Debian writes it
# The copyright line of LICENSE, for the Windows version resources.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE GLIMMERKIN_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT GLIMMERKIN_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line that begins with \"Copyright \"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
set(GLIMMERKIN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
