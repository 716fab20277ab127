// Writing .desktop files: string values escaped as the entry format asks, Exec arguments
// quoted for its own little shell syntax.
#include "platform/desktop/DesktopEntry.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/sys/Charset.h"
#include "platform/sys/File.h"
#include "platform/sys/Path.h"

namespace plat {
namespace {

// The format's escapes of a string value.
std::string EscapeValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c < 0) out += c;
    }
  }
  // A leading blank would be taken as padding.
  if (!out.empty() && out[0] == ' ') out = "\\s" + out.substr(1);
  return out;
}

// One Exec argument: always quoted, with the four characters the format reserves inside
// quotes escaped, and "%" doubled so that it is no field code.
std::string QuoteArg(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    if (c == '\n' || c == '\r' || c == '\t') continue;
    out += c;
  }
  return out + "\"";
}

std::string DiskPath(std::string_view cp932) {
  auto p = ResolvePath(cp932);
  std::string s = p ? *p : Cp932ToUtf8(SlashPath(cp932));
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool WriteText(std::string_view entry_path, const std::string& text) {
  return AtomicReplaceFile(entry_path, text.data(), text.size());
}

}  // namespace

std::string ApplicationEntryText(const std::string& name, const std::string& program,
                                 const std::vector<std::string>& args, const std::string& folder) {
  std::string exec = QuoteArg(program);
  for (const std::string& a : args) exec += " " + QuoteArg(a);
  return "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) +
         "\nExec=" + EscapeValue(exec) + "\nPath=" + EscapeValue(folder) +
         "\nTerminal=false\n";
}

std::string LinkEntryText(const std::string& name, const std::string& url) {
  return "[Desktop Entry]\nType=Link\nName=" + EscapeValue(name) + "\nURL=" + EscapeValue(url) + "\n";
}

bool WriteApplicationEntry(std::string_view entry_path, std::string_view name,
                           std::string_view program, const std::vector<std::string>& args,
                           std::string_view working_folder) {
  std::vector<std::string> a;
  for (const std::string& s : args) a.push_back(Cp932ToUtf8(s));
  if (!WriteText(entry_path, ApplicationEntryText(Cp932ToUtf8(name), DiskPath(program), a,
                                                 DiskPath(working_folder))))
    return false;
  // Desktops start only launchers marked as programs.
  std::string disk = DiskPath(entry_path);
  return chmod(disk.c_str(), 0755) == 0;
}

bool WriteLinkEntry(std::string_view entry_path, std::string_view name, std::string_view url) {
  return WriteText(entry_path, LinkEntryText(Cp932ToUtf8(name), Cp932ToUtf8(url)));
}

std::string FileUrl(std::string_view cp932_path) {
  std::string disk = DiskPath(cp932_path);
  std::string out = "file://";
  for (unsigned char c : disk) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return Utf8ToCp932(out);
}

}  // namespace plat
