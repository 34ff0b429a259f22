# Writes a C++ source holding the given files as resources: embed_resources(OUT NAME FILE ...).
function(embed_resources out)
  set(arrays "")
  set(entries "")
  set(index 0)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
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
