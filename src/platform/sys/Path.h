// The disk side of every path the game names. The game writes Windows paths in Shift-JIS
// (".\System\_App.ini"); here they become UTF-8 paths with "/" whose components are found
// on disk case-insensitively, as the Windows file system would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// "\" -> "/", leaving the trail byte of a Shift-JIS pair alone ("表" is 95 5C).
std::string SlashPath(std::string_view cp932);

// The disk path (UTF-8) for a game path (CP932). "." and ".." are folded; a relative path
// whose ".." would climb above the current folder has no disk path (nullopt). Each
// existing component is matched case-insensitively when no exact match exists; the
// components from the first missing one on are kept as written, so new files get the
// game's own spelling.
std::optional<std::string> ResolvePath(std::string_view cp932);

// The same for a path that is already UTF-8 (names coming from the system itself).
std::optional<std::string> ResolveUtf8Path(std::string_view utf8);

}  // namespace plat
