#pragma once
// The program's resources (its picture and icon), compiled in from their files at build time.
#include <cstddef>

namespace forms::posix {

struct Resource {
    const wchar_t* name;
    const unsigned char* bytes;  // the file as it stands: a .bmp or an .ico
    std::size_t size;
};

// Null when the program has no resource of that name.
const Resource* FindResource(const wchar_t* name) noexcept;
// Gives the system back the resources' whole pages, read once the window is made: they stay in
// the executable, and are read from it again should they be wanted.
void ForgetResourcePages() noexcept;

} // namespace forms::posix
