#pragma once
// The running program as the system knows it.
#include <string>

namespace forms::platform {

// The executable's full path; raises forms::Error when the system cannot tell.
std::wstring ExecutableFile();
// True when another copy of this program runs already for this user in this session (on Windows
// the session, natively the X server); this copy then makes no claim of its own, and the other
// keeps it until it ends, however it ends. Asked once a run. Raises forms::Error when it cannot tell.
bool AnotherCopyRuns();
// Whether the user may create files in the folder.
bool FolderWritable(const std::wstring& folder);
// The folder where this user's settings of the program go when it cannot keep them beside
// itself (not created here); `product` names it where the system's rules name it by product.
std::wstring UserSettingsFolder(const std::wstring& product, const std::wstring& exeName);
// The file that says the program in `folder` (ending in its separator), named `name`, was
// installed: beside it on Windows; elsewhere in its prefix's data folder (DataFolder).
std::wstring InstalledMarker(const std::wstring& folder, const std::wstring& name);
// Whether the system's file functions take a path this long: on Windows without long paths,
// one of MAX_PATH characters or more would have them open another file, or none.
bool TakesPath(const std::wstring& path);

} // namespace forms::platform
