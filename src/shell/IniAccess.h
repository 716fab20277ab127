// The spine's ini access: the keys of one section read whole, and a section written whole
// with integer values (" %d"). Kept in this one place so that it moves onto the ini
// reader of the base library in one step.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// False when the file exists nowhere; keys of the section map to their values (first
// occurrence wins, "//" comment lines skipped, trailing blanks cut).
bool ReadIniSection(const char* path, const char* section, std::map<std::string, std::string>* keys);
// The file becomes that one section; false when it could not be written (the old stays).
bool WriteIniSectionInts(const char* path, const char* section,
                         const std::vector<std::pair<const char*, int>>& values);
