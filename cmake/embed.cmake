# Writes a C++ source holding the given files as resources: embed_resources(OUT NAME FILE ...).

# A little-endian number of `bytes` bytes at byte `at` of a file read as HEX.
function(hex_number hex at bytes out)
  set(value 0)
  foreach(i RANGE 1 ${bytes})
    math(EXPR position "(${at} + ${bytes} - ${i}) * 2")
    string(SUBSTRING "${hex}" ${position} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The number as `bytes` little-endian bytes in HEX.
function(number_hex value bytes out)
  set(hex "")
  foreach(i RANGE 1 ${bytes})
    math(EXPR low "${value} % 256" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR value "${value} / 256")
    string(SUBSTRING "${low}" 2 -1 low)
    string(LENGTH "${low}" length)
    if(length EQUAL 1)
      set(low "0${low}")
    endif()
    string(APPEND hex "${low}")
  endforeach()
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

# An icon file (read as HEX) without its PNG images: the native program reads only the bitmaps,
# and the PNG (Explorer's 256 pixel one) would only make it larger.
function(ico_without_png var)
  set(hex "${${var}}")
  hex_number("${hex}" 4 2 count)
  set(kept "")
  set(images "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    math(EXPR entry "6 + 16 * ${i}")
    hex_number("${hex}" "${entry} + 8" 4 size)
    hex_number("${hex}" "${entry} + 12" 4 offset)
    math(EXPR at "${offset} * 2")
    string(SUBSTRING "${hex}" ${at} 8 signature)
    if(NOT signature STREQUAL "89504e47")
      math(EXPR at "${entry} * 2")
      string(SUBSTRING "${hex}" ${at} 24 fields)  # all but the offset
      math(EXPR at "${offset} * 2")
      math(EXPR length "${size} * 2")
      string(SUBSTRING "${hex}" ${at} ${length} image)
      list(APPEND kept "${fields}")
      list(APPEND images "${image}")
    endif()
  endforeach()
  list(LENGTH kept n)
  number_hex(${n} 2 header)
  set(directory "00000100${header}")
  set(data "")
  math(EXPR offset "6 + 16 * ${n}")
  foreach(fields image IN ZIP_LISTS kept images)
    number_hex(${offset} 4 at)
    string(APPEND directory "${fields}${at}")
    string(APPEND data "${image}")
    string(LENGTH "${image}" length)
    math(EXPR offset "${offset} + ${length} / 2")
  endforeach()
  set(${var} "${directory}${data}" PARENT_SCOPE)
endfunction()

function(embed_resources out)
  set(arrays "")
  set(entries "")
  set(index 0)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    if(file MATCHES "\\.ico$")
      ico_without_png(hex)
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
    string(APPEND arrays "const unsigned char resource${index}[] = {\n${bytes}};\n")
    string(APPEND entries "    {L\"${name}\", resource${index}, sizeof resource${index}},\n")
    math(EXPR index "${index} + 1")
  endwhile()
  file(CONFIGURE OUTPUT ${out} CONTENT [[
// Made by the build from the program's resource files; not to be edited.
#include "forms/posix/resources.h"

#include <cwchar>
#include <cstdint>
#include <sys/mman.h>

namespace {
@arrays@
const forms::posix::Resource resources[] = {
@entries@};
} // namespace

const forms::posix::Resource* forms::posix::FindResource(const wchar_t* name) noexcept
{
    for (const Resource& resource : resources)
        if (std::wcscmp(resource.name, name) == 0)
            return &resource;
    return nullptr;
}

void forms::posix::ForgetResourcePages() noexcept
{
    for (const Resource& resource : resources) {
        const auto bytes = reinterpret_cast<std::uintptr_t>(resource.bytes);
        const std::uintptr_t start = (bytes + 4095) & ~std::uintptr_t{4095};
        const std::uintptr_t end = (bytes + resource.size) & ~std::uintptr_t{4095};
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
}
]] @ONLY)
endfunction()
