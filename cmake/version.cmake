# The one version, from project(): the Windows version resource, the native --version, the
# packages, the metainfo and the man page all take theirs from here, with this release date.
set(GLIMMERKIN_RELEASE_DATE 2026-12-22)
set(GLIMMERKIN_RELEASE_TIME "Tue, 22 Dec 2026 12:00:00 +0000")  # the same day, as Debian writes it
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
set(GLIMMERKIN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
