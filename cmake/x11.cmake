# The server is spoken to through libxcb and its Shape library, not Xlib: a smaller resident
# program. The few requests of RandR and XInput are built by the backend itself.
set(xcb_missing "")
foreach(part IN ITEMS "xcb;xcb/xcb.h;libxcb1-dev" "xcb-shape;xcb/shape.h;libxcb-shape0-dev")
  list(GET part 0 library)
  list(GET part 1 header)
  list(GET part 2 package)
  string(REPLACE "-" "_" name ${library})
  find_path(GLIMMERKIN_${name}_INCLUDE ${header})
  find_library(GLIMMERKIN_${name}_LIB ${library})
  if(NOT GLIMMERKIN_${name}_INCLUDE OR NOT GLIMMERKIN_${name}_LIB)
    list(APPEND xcb_missing ${package})
  else()
    target_include_directories(forms SYSTEM PUBLIC ${GLIMMERKIN_${name}_INCLUDE})
    target_link_libraries(forms PUBLIC ${GLIMMERKIN_${name}_LIB})
  endif()
endforeach()
if(xcb_missing)
  list(JOIN xcb_missing ", " xcb_missing)
  message(FATAL_ERROR "libxcb with its Shape extension is needed: ${xcb_missing}")
endif()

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
