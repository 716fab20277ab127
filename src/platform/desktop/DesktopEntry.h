// Freedesktop entries in place of shell links and Internet shortcuts: an Application entry
// that starts a program in its folder, and Link entries for web pages and documents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Paths are CP932 game paths; the entries hold their disk form. Each entry is written
// atomically (an Application entry with its run bits set); false when it cannot be.
bool WriteApplicationEntry(std::string_view entry_path, std::string_view name,
                           std::string_view program, const std::vector<std::string>& args,
                           std::string_view working_folder);
bool WriteLinkEntry(std::string_view entry_path, std::string_view name, std::string_view url);

// A file: URL of a game path (percent-encoded disk path).
std::string FileUrl(std::string_view cp932_path);

// The texts of an entry, for tests and the link writer (UTF-8).
std::string ApplicationEntryText(const std::string& name, const std::string& program,
                                 const std::vector<std::string>& args, const std::string& folder);
std::string LinkEntryText(const std::string& name, const std::string& url);

}  // namespace plat
