// What the machine is: the system's name, processor, memory, the video driver and the
// display modes, read from Linux and SDL for the start-up report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct VideoMode {
  int width = 0, height = 0, refresh_rate = 0, bits_per_pixel = 0;
};

// UTF-8 texts; empty when the source cannot be read.
std::string OsDescription();      // PRETTY_NAME of /etc/os-release, and the kernel release
std::string ProcessorName();      // "model name" of /proc/cpuinfo, with the CPU count
std::string PhysicalMemoryText(); // "MemTotal" of /proc/meminfo as "NNNNMB RAM"
std::string VideoDriverName();    // SDL's video driver ("headless" without a display)
std::string MediaLibraryVersion(); // "SDL 2.x.y"
std::string SystemManufacturer(); // /sys/class/dmi/id/sys_vendor
std::string SystemModel();        // /sys/class/dmi/id/product_name

// Parsers over file contents, for the readers above and for tests.
std::string ParseOsReleaseName(const std::string& text);
std::string ParseCpuModel(const std::string& text, int* cpu_count);
uint64_t ParseMemTotalKiB(const std::string& text);

// The desktop's mode, and every mode the display offers (largest first as SDL lists
// them). Without a display: a 1024x768 desktop at 32 bits and a few common sizes.
VideoMode DesktopVideoMode();
std::vector<VideoMode> EnumerateVideoModes();

}  // namespace plat
