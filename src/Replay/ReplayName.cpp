// Template expansion of replay file names.
#include "Replay/ReplayName.h"

#include <cstdio>
#include <cstring>

#include "Quillkit/IniFile.h"
#include "Replay/ReplayRecorder.h"
#include "battle/BattleObjects.h"
#include "battle/SideLookup.h"
#include "lib/Date.h"
#include "platform/sys/Charset.h"
#include "scenes/CharaList.h"
#include "shell/AppJoystick.h"

namespace {

// Builds a file name by reading a pattern from an ini template, or falling back to a default, and
// walking it once from left to right. Tags are replaced by words from the live battle objects or
// by parts of one clock reading passed down through the calls, and other bytes are copied. The
// finished name is then cleaned of bytes that would alter the path. The character tags need the
// battle's objects to exist still; a side without one gives empty text.
struct SideChara {
  bool present = false;
  int32_t chara_no = -1;
  int32_t style = -1;
};

// The side's active character as the battle holds it.
SideChara GetSideChara(int side) {
  const BattleObject* object = GetSideCharaObject(side, 0);
  if (!object) return {};
  return {true, object->chara_no, object->type_index};
}

// The list's key of the character is used as its file word.
std::string CharaWord(int side) {
  SideChara c = GetSideChara(side);
  if (!c.present) return {};
  const CharaListEntry* entry = GetCharaListEntry(c.chara_no);
  return entry ? std::string(entry->Name) : std::string();
}

std::string StyleWord(int side) {
  static const char* const kStyles[] = {"CMS", "FMS", "HMS"};
  SideChara c = GetSideChara(side);
  // An empty word still uses up its tag: with no opponent object, "RepD_<CPUNAME>_<CPUSTYLE>.dmr"
  // becomes "RepD__.dmr".
  if (!c.present || c.style < 0 || c.style > 2) return {};
  return kStyles[c.style];
}

int OpponentSide() { return LocalPlayerSide == 0 ? 1 : 0; }

std::string TwoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

// Path separators, drive colons and control bytes would change where the file goes.
void ReplaceUnsafeBytes(std::string* name) {
  for (size_t i = 0; i < name->size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast, pass the c <
    // 0x20 test and turn into underscores.
    unsigned char c = static_cast<unsigned char>((*name)[i]);
    if (plat::IsSjisLeadByte(c) && i + 1 < name->size()) {
      ++i;  // a trail byte may be 0x5C
    } else if (c == '\\' || c == '/' || c == ':' || c < 0x20) {
      (*name)[i] = '_';
    }
  }
}

bool ReadTemplate(const char* path, std::string* out) {
  CIniFile ini;
  if (!path || !ini.Open(path)) return false;
  // Both keys are checked before out is written, so on failure the caller's string is unchanged.
  if (!ini.FindValue("Header", "Name") || !ini.FindValue("Header", "Ext")) return false;
  char name[kNameTemplateValueMax + 1];
  char ext[kNameTemplateValueMax + 1];
  ini.GetValueString("Header", "Name", name, sizeof name);
  ini.GetValueString("Header", "Ext", ext, sizeof ext);
  *out = std::string(name) + ext;
  return true;
}

lib::SystemTime Now() {
  lib::CDate date;
  date.SetNow();
  return date.time;
}

}  // namespace

size_t ExpandNameTag(std::string* out, const char* at, const lib::SystemTime& now) {
  struct Tag {
    const char* text;
    std::string (*value)(const lib::SystemTime&);
  };
  // Matching is case-sensitive: <M> is the month, <m> the minute. Each tag ends in '>', so none is
  // a prefix of another and the order of the table is free.
  static const Tag kTags[] = {
      {"<CPUNAME>", [](const lib::SystemTime&) { return CharaWord(OpponentSide()); }},
      {"<CPUSTYLE>", [](const lib::SystemTime&) { return StyleWord(OpponentSide()); }},
      {"<PCNAME>", [](const lib::SystemTime&) { return CharaWord(OpponentSide()); }},
      {"<PCSTYLE>", [](const lib::SystemTime&) { return StyleWord(OpponentSide()); }},
      {"<1PNAME>", [](const lib::SystemTime&) { return CharaWord(0); }},
      {"<1PSTYLE>", [](const lib::SystemTime&) { return StyleWord(0); }},
      {"<2PNAME>", [](const lib::SystemTime&) { return CharaWord(1); }},
      {"<2PSTYLE>", [](const lib::SystemTime&) { return StyleWord(1); }},
      {"<Y>", [](const lib::SystemTime& t) { return TwoDigits(t.year % 100); }},
      {"<M>", [](const lib::SystemTime& t) { return TwoDigits(t.month); }},
      {"<D>", [](const lib::SystemTime& t) { return TwoDigits(t.day); }},
      {"<H>", [](const lib::SystemTime& t) { return TwoDigits(t.hour); }},
      {"<m>", [](const lib::SystemTime& t) { return TwoDigits(t.minute); }},
      {"<S>", [](const lib::SystemTime& t) { return TwoDigits(t.second); }},
  };
  if (!at || *at != '<') return 0;
  for (const Tag& tag : kTags) {
    size_t n = std::strlen(tag.text);
    if (std::strncmp(at, tag.text, n) == 0) {
      out->append(tag.value(now));
      // The length of the tag, not of its value, so 0 means only that no tag matched.
      return n;
    }
  }
  return 0;
}

std::string BuildNameFromTemplate(const char* template_path, const char* default_template,
                                  const lib::SystemTime& now) {
  std::string pattern;
  if (!ReadTemplate(template_path, &pattern)) pattern = default_template ? default_template : "";
  std::string name;
  // Values go straight to name and are not scanned for tags again. An unknown tag such as <X> is
  // copied byte by byte.
  for (const char* p = pattern.c_str(); *p;) {
    size_t n = ExpandNameTag(&name, p, now);
    if (n == 0) {
      name.push_back(*p);
      n = 1;
    }
    p += n;
  }
  // Runs after expansion to cover template text and inserted words alike: "a/b.rep" becomes
  // "a_b.rep", so a template cannot choose a subfolder.
  ReplaceUnsafeBytes(&name);
  return name;
}

std::string BuildNameFromTemplate(const char* template_path, const char* default_template) {
  return BuildNameFromTemplate(template_path, default_template, Now());
}

std::string MakeReplayFileName(const char* template_path, const lib::SystemTime& now) {
  std::string name = BuildNameFromTemplate(template_path, kReplayVSDefaultTemplate, now);
  // Building a name thus changes the global recorder state. The header keeps the full year, while
  // <Y> gives two digits, 2009 as "09".
  ReplayState.replay.header.date = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  return name;
}

std::string MakeReplayFileName(const char* template_path) {
  return MakeReplayFileName(template_path, Now());
}
