// Writes the sample installer picture: a 1024 x 768 24-bit bitmap with a dusk gradient,
// a horizon and a few bands, so that the installer's main window has something to show.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Writes the low byte first, as the bitmap format needs, whatever the byte order of the host:
// 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-setup-picture OUT.bmp\n");
    return 2;
  }
  const int w = 1024, h = 768;
  // Bitmap rows must be a multiple of 4 bytes long. 1024 * 3 = 3072 already is, so no padding is
  // written; another width could need some.
  const uint32_t stride = w * 3;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // The headers take 14 + 40 = 54 bytes, so the file has 54 + 3072 * 768 = 2359350 bytes.
  Put32(b, 54 + stride * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, stride * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int row = 0; row < h; ++row) {
    int y = h - 1 - row;  // bottom-up
    for (int x = 0; x < w; ++x) {
      double t = static_cast<double>(y) / h;
      double r = 40 + 180 * t, g = 30 + 60 * t, bl = 90 + 60 * (1 - t);
      double horizon = 520 + 30 * std::sin(x / 90.0);
      // Later shapes paint over earlier ones, so the disc covers the horizon and the band darkens
      // whatever lies below it.
      if (y > horizon) r = 20, g = 25 + 20 * std::sin(x / 37.0), bl = 40;
      double dx = x - 760, dy = y - 430;
      if (dx * dx + dy * dy < 60 * 60) r = 250, g = 210, bl = 120;
      if (y > 80 && y < 150 && x > 80 && x < 560) r *= 0.4, g *= 0.4, bl *= 0.4;  // title band
      // Pixels are stored blue, green, red.
      b.push_back(static_cast<uint8_t>(bl));
      b.push_back(static_cast<uint8_t>(g));
      b.push_back(static_cast<uint8_t>(r));
    }
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose comes first in the expression so that it runs even after a failed write; it can also
  // report a failed flush.
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}
