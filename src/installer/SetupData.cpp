// Reader of the installer's two setting files.
#include "installer/SetupData.h"

#include "lib/CFile.h"

// Turns two '@'-separated text files into settings. Each file is read whole, stripped of comments
// and then cut field by field from the front, so position alone decides which setting a field
// fills. Both readers write over defaults already in place. Once the text has run out, further
// fields come back empty and still replace their defaults.
const char* const WebLinkAddress = "https://www.example.com/";

InstallSettingsRecord InstallSettings;

namespace {

// The lead-byte range these files use; a lead byte before a byte that cannot trail it
// stands alone.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xF5); }
// The range takes in 0x40, the code of '@', so an '@' that is the second byte of a pair belongs to
// its character and ends no field.
bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
bool IsBlank(unsigned char c) { return (c >= 0x01 && c <= 0x20) || c == 0x7F; }

// Length of the character at i: 2 for a double-byte pair, else 1.
size_t CharLen(const std::string& s, size_t i) {
  return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
                 IsTrail(static_cast<unsigned char>(s[i + 1]))
             ? 2
             : 1;
}

size_t SkipBlanks(const std::string& s, size_t i) {
  while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

ShortcutSet::ShortcutSet(const std::string& maker_name, const std::string& app_title)
    : mainShortcutName(app_title), maker(maker_name), menuFolderName(app_title) {}

int ReadWholeTextFile(const char* path, std::string& text) {
  lib::CFile f;
  if (!f.OpenRead(path)) return 0;
  uint32_t size = f.GetSize();
  // An empty file counts as unreadable, and the caller's text stays untouched.
  if (size == 0) return 0;
  std::string buf(size, '\0');
  int32_t got = f.Read(buf.data(), size);
  buf.resize(static_cast<size_t>(got));
  text = std::move(buf);
  return 1;
}

std::string PrepareSettingText(std::string text) {
  // One pass equals removing comments until none is left: what follows a removed
  // comment is its line feed, which cannot start a new one.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The line feed stays in the text. Blanks are dropped only after an '@', so "abc//x", a line
      // feed and "@" give the field "abc" plus that line feed.
      continue;
    }
    size_t n = CharLen(text, i);
    out.append(text, i, n);
    i += n;
  }
  size_t start = SkipBlanks(out, 0);
  if (start < out.size()) out.erase(0, start);
  return out;
}

std::string CutSettingField(std::string& text) {
  // Stepping by whole characters keeps the search from stopping inside a pair. "a.exe@ b.dat@"
  // returns "a.exe" and leaves "b.dat@".
  size_t i = 0;
  while (i < text.size() && text[i] != '@') i += CharLen(text, i);
  std::string field = text.substr(0, i);
  if (i < text.size()) {
    text.erase(0, SkipBlanks(text, i + 1));
  } else {
    // The last field needs no '@': it takes all that is left.
    text.clear();
  }
  return field;
}

void ReadSettingField(std::string& text, std::string& setting) {
  std::string field = CutSettingField(text);
  // Both words must match exactly; "NULL" with a blank before its '@' is an ordinary value and
  // replaces the setting.
  if (field == "NULL_DATA") {
    setting.clear();
  } else if (field != "NULL") {
    setting = std::move(field);
  }
}

int ReadInstallSettings() {
  std::string text;
  if (!ReadWholeTextFile(".\\setup.dat", text)) return 0;
  text = PrepareSettingText(std::move(text));
  InstallSettingsRecord& s = InstallSettings;
  // The order of this table is the file format. The assertion below catches a changed count, but
  // not two entries that swapped places.
  std::string* fields[] = {
      &s.maker, &s.title, &s.mainProgram, &s.dataFile, &s.uninstaller, &s.uninstallerSwitch,
      &s.uninstallerData, &s.sourceFolder, &s.flagText, &s.finishCaption, &s.finishText,
      &s.errorCaption, &s.errorText, &s.interruptCaption, &s.interruptText,
      &s.diskSpaceCaption, &s.diskSpaceText, &s.depthCaption, &s.depthText,
      &s.unusedTexts[0], &s.unusedTexts[1], &s.unusedTexts[2], &s.unusedTexts[3],
      &s.unusedTexts[4], &s.unusedTexts[5], &s.unusedTexts[6], &s.existingCaption,
      &s.existingText};
  static_assert(sizeof fields / sizeof fields[0] == 28);
  for (std::string* f : fields) ReadSettingField(text, *f);
  return 1;
}

int ReadShortcutSettings(ShortcutSet& set) {
  std::string text;
  if (!ReadWholeTextFile(".\\setup_sc.dat", text)) return 0;
  text = PrepareSettingText(std::move(text));
  // Both parts start empty, so "NULL" and "NULL_DATA" act alike on them; when both stay empty, the
  // default address is kept.
  std::string address_first, address_second;
  std::string* fields[] = {
      &set.mainProgram, &set.mainShortcutName, &set.configProgram, &set.configShortcutName,
      &set.uninstallerSubfolder, &set.uninstaller, &set.uninstallShortcutName, &address_first,
      &address_second, &set.webLinkShortcutName, &set.manualSubfolder, &set.manualFile,
      &set.manualShortcutName};
  static_assert(sizeof fields / sizeof fields[0] == 13);
  for (std::string* f : fields) ReadSettingField(text, *f);
  // No value can hold "//", so an address comes as the part before and after it.
  if (!address_first.empty()) {
    set.webLinkAddress = address_first + "//" + address_second;
  } else if (!address_second.empty()) {
    set.webLinkAddress = address_second;
  }
  return 1;
}
