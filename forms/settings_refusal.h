#pragma once
// The one line that says why a settings file could not be written. Its folders are made first;
// when one of them could not be, the file's own reason ("not found") says less than the folder's,
// so the line gives the folder's.
#include <string>
#include <string_view>

namespace forms {

class UnmadeFolders {
public:
    // A folder that could not be made, and why; the uppermost of a path's is kept.
    void Failed(std::string_view folder, std::string_view reason);
    // A folder was made, or a file written: what failed before explains nothing after.
    void Forget() noexcept;
    // "cannot write FILE: REASON", REASON the kept folder's when FILE is beneath it.
    std::string Refusal(std::string_view file, std::string_view reason) const;

private:
    std::string folder_;
    std::string reason_;
};

} // namespace forms
