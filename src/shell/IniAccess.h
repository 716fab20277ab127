// The spine's ini access: the keys of one section read whole, and integer keys written
// back (" %d") keeping every other line of the file.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// False when the file exists nowhere; keys of the section map to their values (first
// occurrence wins, "//" comment lines skipped, trailing blanks cut). A key whose first line
// has no "=" is left out, as a missing key.
bool ReadIniSection(const char* path, const char* section, std::map<std::string, std::string>* keys);
// False when a key could not be written (the file keeps what was written before).
bool WriteIniSectionInts(const char* path, const char* section,
                         const std::vector<std::pair<const char*, int>>& values);
