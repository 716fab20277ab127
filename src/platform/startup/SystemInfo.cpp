// Linux's own account of the machine (/etc/os-release, /proc/cpuinfo, /proc/meminfo, uname)
// and SDL's display modes.
#include "platform/startup/SystemInfo.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/window/Window.h"

namespace plat {

namespace {

// An unreadable file gives the same empty string as an empty one, and the parsers turn both into
// "no value". The text is streamed to its end because files under /proc report a size of zero.
std::string ReadTextFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Splits "key<sep>value" lines; calls f(key, value) with both trimmed.
template <typename F>
void ForEachLine(const std::string& text, char sep, F f) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first separator splits, so a value may hold more of them; a line without one is
    // skipped.
    size_t p = line.find(sep);
    if (p == std::string::npos) continue;
    if (!f(Trim(line.substr(0, p)), Trim(line.substr(p + 1)))) return;
  }
}

// True means one reference on SDL's video subsystem is held, and the caller must give it back with
// SDL_QuitSubSystem. Headless is tested first, so SDL is not touched then.
bool VideoUp() { return !IsHeadless() && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

}  // namespace

std::string ParseOsReleaseName(const std::string& text) {
  std::string name, pretty;
  ForEachLine(text, '=', [&](const std::string& k, std::string v) {
    // Strips one matching pair of quotes. The size test keeps a lone quote from counting as both
    // ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
      v = v.substr(1, v.size() - 2);
    }
    if (k == "PRETTY_NAME") pretty = v;
    if (k == "NAME") name = v;
    return true;
  });
  return pretty.empty() ? name : pretty;
}

std::string ParseCpuModel(const std::string& text, int* cpu_count) {
  std::string model;
  int count = 0;
  ForEachLine(text, ':', [&](const std::string& k, const std::string& v) {
    if (k == "processor") ++count;
    // The first non-empty model wins, while the count above goes on over every "processor" line.
    if (model.empty() && (k == "model name" || k == "Model" || k == "cpu model")) model = v;
    return true;
  });
  if (cpu_count) *cpu_count = count;
  return model;
}

uint64_t ParseMemTotalKiB(const std::string& text) {
  uint64_t kib = 0;
  ForEachLine(text, ':', [&](const std::string& k, const std::string& v) {
    if (k != "MemTotal") return true;
    // Parsing stops at the unit, so "16384256 kB" gives 16384256. Returning false then ends the
    // scan; without the line the result stays 0.
    kib = std::strtoull(v.c_str(), nullptr, 10);
    return false;
  });
  return kib;
}

std::string OsDescription() {
  std::string name = ParseOsReleaseName(ReadTextFile("/etc/os-release"));
  struct utsname u;
  if (uname(&u) == 0) {
    std::string kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    name = name.empty() ? kernel : name + " (" + kernel + ")";
  }
  return name;
}

std::string ProcessorName() {
  int count = 0;
  std::string model = ParseCpuModel(ReadTextFile("/proc/cpuinfo"), &count);
  if (model.empty()) return {};
  // A count of 0 or 1 leaves the bare model name.
  if (count > 1) model += " (" + std::to_string(count) + " CPUs)";
  return model;
}

std::string PhysicalMemoryText() {
  uint64_t kib = ParseMemTotalKiB(ReadTextFile("/proc/meminfo"));
  if (kib == 0) return {};
  // The division rounds down: 16384256 KiB is 16000.25 MiB and shows as "16000MB RAM".
  return std::to_string(kib / 1024) + "MB RAM";
}

std::string VideoDriverName() {
  if (!VideoUp()) return "headless";
  const char* d = SDL_GetCurrentVideoDriver();
  // Copied before the subsystem is released, as the pointer belongs to SDL.
  std::string name = d ? d : "";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return name;
}

std::string MediaLibraryVersion() {
  SDL_version v;
  // Asks the library linked at run time, not the headers compiled against.
  SDL_GetVersion(&v);
  return "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::string SystemManufacturer() { return Trim(ReadTextFile("/sys/class/dmi/id/sys_vendor")); }
std::string SystemModel() { return Trim(ReadTextFile("/sys/class/dmi/id/product_name")); }

VideoMode DesktopVideoMode() {
  // These values also stand when SDL is up but cannot tell the desktop mode.
  VideoMode m{1024, 768, 60, 32};
  if (!VideoUp()) return m;
  SDL_DisplayMode d;
  if (SDL_GetDesktopDisplayMode(0, &d) == 0) {
    m.width = d.w;
    m.height = d.h;
    m.refresh_rate = d.refresh_rate;
    m.bits_per_pixel = static_cast<int>(SDL_BITSPERPIXEL(d.format));
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return m;
}

std::vector<VideoMode> EnumerateVideoModes() {
  std::vector<VideoMode> modes;
  if (!VideoUp()) {
    for (auto [w, h] : {std::pair{1024, 768}, {800, 600}, {640, 480}}) modes.push_back({w, h, 60, 32});
    return modes;
  }
  // An SDL error gives a negative count, so the loop is skipped and the list stays empty.
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode d;
    if (SDL_GetDisplayMode(0, i, &d) != 0) continue;
    modes.push_back({d.w, d.h, d.refresh_rate, static_cast<int>(SDL_BITSPERPIXEL(d.format))});
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return modes;
}

}  // namespace plat
