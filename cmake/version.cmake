# The one version, from project(): the Windows version resource, the native --version, the
# packages, the metainfo and the man page all take theirs from here.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
set(GLIMMERKIN_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
