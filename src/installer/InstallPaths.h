// Path texts of the installer: joining, and the checks on names and folders that come
// from the setup data.
#pragma once

#include <string>

// folder + "/" + name, with no doubled separator; leading separators of name are
// dropped ("\uninst" is a subfolder, not a root).
std::string JoinInstallPath(const std::string& folder, const std::string& name);
// True when the text ends with "\" or "/" (a "\" that trails a double-byte character
// does not count).
bool EndsWithSeparator(const std::string& path);
// A file or folder name of its own: not empty, not "." or "..", no separator.
bool IsSinglePathComponent(const std::string& name);
// The same, or empty: a level of a path that an empty setting leaves out (an empty
// application title installs into the folder that would have held it).
bool IsSingleOrEmptyPathComponent(const std::string& name);
// A path that stays below the folder it is joined to: no component ".." (a leading
// separator, as the defaults carry, is no root here).
bool IsRelativeBelow(const std::string& path);
// True when the path names a file (not a folder) on disk: a shortcut or record that
// starts a program is made only for a program that is there.
bool IsInstalledFile(const std::string& path);
