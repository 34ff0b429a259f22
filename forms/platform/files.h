#pragma once
// Settings files on the disk, for the profile functions: read without ever waiting on what is
// not a regular file, and rewritten so that a failure leaves the old file as it was. A write
// that fails says on stderr where and why.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace forms::platform {

// The file's bytes; none when it is missing, not a regular file, unreadable or too large to hold.
std::optional<std::string> ReadSettingsFile(const std::string& path);

// The new bytes of a settings file made from its old ones (empty for a file not there yet).
using SettingsEdit = std::function<std::string(std::string_view old)>;

// Puts what edit makes of the file at path in its place. Links are followed to the file they
// end at, but not another user's link in a folder that others may write (as /tmp), which is
// refused and, for reading, a file not there; and a file with other hard links is written in place so that they all see it; any
// other file is replaced whole. Nothing is written when the bytes stay the same, and no file is
// made to hold nothing. False once stderr has said what failed.
bool RewriteSettingsFile(const std::string& path, const SettingsEdit& edit);

// Makes a folder for settings files, for the user alone, with links followed as above. False
// when it is there already or cannot be made; nothing is said: the write into it says why, in
// its one line, with the reason of the uppermost folder that could not be made.
bool MakeSettingsFolder(const std::string& folder);

} // namespace forms::platform
