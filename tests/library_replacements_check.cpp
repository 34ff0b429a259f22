// The executables' own throwers for the standard containers: what a container raises through
// them is the run time's error, so the program's handlers trap it as any other. Each bit of the
// exit code is a case that raised something else, or nothing.
#include "forms/errors.h"

#include <string>
#include <vector>

namespace {

template <class Statement>
bool RaisesTheRunTimesError(Statement statement)
{
    try {
        statement();
    } catch (const forms::Error&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

int main()
{
    int failed = 0;
    std::vector<int> list(1);
    std::wstring text = L"ab";
    if (!RaisesTheRunTimesError([&] { return list.at(1); }))
        failed |= 1;
    if (!RaisesTheRunTimesError([&] { return text.substr(3); }))
        failed |= 2;
    if (!RaisesTheRunTimesError([&] { text.reserve(text.max_size() + 1); }))
        failed |= 4;
    if (!RaisesTheRunTimesError([&] { list.reserve(list.max_size() + 1); }))
        failed |= 8;
    return failed;
}
