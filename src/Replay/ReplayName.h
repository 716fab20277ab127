// File names of saved replays and training recordings, from a user-editable template with
// tags for the fighters' names and styles and the date and time.
#pragma once

#include <cstddef>
#include <string>

#include "lib/SystemTime.h"

constexpr const char kReplayVSTemplatePath[] = ".\\System\\HeaderReplayVS.txt";
constexpr const char kRepDummyTemplatePath[] = ".\\System\\HeaderRepDummy.txt";
constexpr const char kReplayVSDefaultTemplate[] = "<1PNAME>x<2PNAME>_<Y><M><D><H><m><S>.rep";
constexpr const char kRepDummyDefaultTemplate[] = "RepD_<CPUNAME>_<CPUSTYLE>.dmr";
constexpr size_t kNameTemplateValueMax = 256;  // "Name" and "Ext" each

// "Name" and "Ext" of section "Header" of the template file, or the default template when
// the file, the section or either key is missing; then expanded with the clock read once.
std::string BuildNameFromTemplate(const char* template_path, const char* default_template);
std::string BuildNameFromTemplate(const char* template_path, const char* default_template,
                                  const lib::SystemTime& now);
// When a tag starts at `at`, appends its text and gives the tag's length; else 0.
size_t ExpandNameTag(std::string* out, const char* at, const lib::SystemTime& now);
// A versus replay's name; the replay header takes the same date and time as the name.
// The caller adds the folder.
std::string MakeReplayFileName(const char* template_path);
std::string MakeReplayFileName(const char* template_path, const lib::SystemTime& now);
