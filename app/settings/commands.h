#pragma once
#include <string>

// The program's paths and its settings file.
namespace Commands {

extern std::wstring AppPath;  // the executable's folder, ending in the folder separator
extern std::wstring ExeName;  // the executable's file name without folder and extension
extern std::wstring AppName;  // the settings section
extern std::wstring IniFile;  // the settings file: the executable's path with the extension ini
                              // or the user's own: for an installed copy, or when its folder
                              // is not writable
extern std::wstring IniFileToRead;  // IniFile, or the file beside the program while the user has none

void InitAppPaths();
void InitIni();
void PlaceIniForUser();
void MakeIniFolder();
void AddBackslash(std::wstring& path);
std::wstring ReadIni(const std::wstring& section, const std::wstring& key, const std::wstring& file,
                     const std::wstring& defaultValue);
void WriteIni(const std::wstring& section, const std::wstring& key, const std::wstring& value,
              const std::wstring& file);
std::wstring ExpandPathName(std::wstring path);

} // namespace Commands
