// The system's fonts on FreeType: the game's face names are matched through fontconfig
// to an installed Japanese font, and glyphs are rendered as the game's renderer expects.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>

#include "platform/font/GlyphFont.h"
#include "platform/sys/Charset.h"

namespace plat {
namespace {

// The Japanese faces of the original system and the installed families that stand in for
// them, best first. Proportional faces go to the proportional IPA font.
struct FaceAlias {
  const char* face;
  // Tried from left to right; null marks an unused slot, which MatchUncached skips.
  const char* families[3];
};
constexpr FaceAlias kFaceAliases[] = {
    {"MS UI Gothic", {"IPAPGothic", "IPAGothic", nullptr}},
    {"ＭＳ Ｐゴシック", {"IPAPGothic", "IPAGothic", nullptr}},
    {"MS PGothic", {"IPAPGothic", "IPAGothic", nullptr}},
    {"ＭＳ ゴシック", {"IPAGothic", nullptr, nullptr}},
    {"MS Gothic", {"IPAGothic", nullptr, nullptr}},
    {"ＭＳ 明朝", {"IPAMincho", "IPAGothic", nullptr}},
    {"MS Mincho", {"IPAMincho", "IPAGothic", nullptr}},
    {"ＭＳ Ｐ明朝", {"IPAPMincho", "IPAMincho", "IPAGothic"}},
    {"MS PMincho", {"IPAPMincho", "IPAMincho", "IPAGothic"}},
};

// Folds case for ASCII only. Bytes from 0x80 up must match exactly, so the UTF-8 bytes of Japanese
// names pass unchanged: "ipagothic" equals "IPAGothic", but full-width letters do not equal ASCII
// ones, which is why the table lists both spellings.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

// A font can carry several family names, so the index runs until fontconfig reports no further
// one.
bool PatternHasFamily(FcPattern* p, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (SameName(reinterpret_cast<const char*>(name), family)) return true;
  }
  return false;
}

// One hiragana and one kanji serve as the sample; a font with kana alone, or without a character
// set, is refused.
bool PatternCoversJapanese(FcPattern* p) {
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch) return false;
  return FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x6F22);  // あ 漢
}

// The strings fontconfig returns belong to the pattern, so they are copied into the result, which
// outlives it. An empty `file` means no match; a missing index stays 0.
FontMatch FromPattern(FcPattern* p) {
  FontMatch m;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0;
  if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return m;
  FcPatternGetInteger(p, FC_INDEX, 0, &index);
  if (FcPatternGetString(p, FC_FAMILY, 0, &family) == FcResultMatch) {
    m.family = reinterpret_cast<const char*>(family);
  }
  m.file = reinterpret_cast<const char*>(file);
  m.index = index;
  return m;
}

// fontconfig's best font for the family, with Japanese preferred; `exact` asks that the
// font really is of that family (fontconfig otherwise answers with any font at all).
FontMatch QueryFamily(const std::string& family, bool exact) {
  FontMatch m;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return m;
  // Without a family, the language alone steers the match.
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // FcFontMatch needs both substitutions done on the pattern first: the configuration's rules,
  // then the defaults for whatever is still unset.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pat, &result);
  if (found) {
    // The result has to be copied out before `found` is destroyed on the next line.
    if ((!exact || PatternHasFamily(found, family)) && PatternCoversJapanese(found)) m = FromPattern(found);
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pat);
  return m;
}

FontMatch MatchUncached(const std::string& face) {
  std::vector<std::string> candidates;
  for (const FaceAlias& a : kFaceAliases) {
    if (!SameName(a.face, face)) continue;
    for (const char* f : a.families) {
      if (f) candidates.emplace_back(f);
    }
  }
  candidates.push_back(face);
  candidates.emplace_back("IPAGothic");
  for (const std::string& c : candidates) {
    FontMatch m = QueryFamily(c, true);
    if (!m.file.empty()) return m;
  }
  return QueryFamily(std::string(), false);  // any font that has Japanese
}

std::mutex& LibraryMutex() {
  static std::mutex m;
  return m;
}

struct FontFileData {
  std::vector<unsigned char> bytes;
};

// Guarded by LibraryMutex: FreeType's library and face creation are not thread-safe.
FT_Library Library() {
  // Initialised once, on the first call; a failure is kept as null, and later calls return null
  // too.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// The cache has no lock of its own, so callers must hold LibraryMutex. Fonts from the same file
// share one copy of its bytes, which the cache keeps until the program ends. A failed or empty
// read is not stored, so the next request tries the file again.
std::shared_ptr<FontFileData> LoadFontFile(const std::string& path) {
  static std::map<std::string, std::shared_ptr<FontFileData>> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto data = std::make_shared<FontFileData>();
  data->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (data->bytes.empty()) return nullptr;
  cache[path] = data;
  return data;
}

// The first Unicode character of a UTF-8 text, or 0.
uint32_t FirstCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (p[0] < 0x80) return p[0];
  // `n` counts the bytes after the first, and the mask below keeps the first byte's payload. For
  // あ, E3 81 82: n is 2, E3 gives 3, then 3 << 6 | 1 is 0xC1, and 0xC1 << 6 | 2 is 0x3042.
  int n = p[0] >= 0xF0 ? 3 : p[0] >= 0xE0 ? 2 : 1;
  if (s.size() < static_cast<size_t>(n) + 1) return 0;
  uint32_t cp = p[0] & (0x3F >> n);
  for (int i = 1; i <= n; ++i) cp = cp << 6 | (p[i] & 0x3F);
  return cp;
}

// Returns 0 for a code that is no character: a lead byte standing alone, a high byte that is no
// lead byte, or a value above 0xFFFF. 0x82A0 splits into 82 and A0 and gives U+3042.
uint32_t SjisToUnicode(uint32_t code) {
  std::string bytes;
  if (code > 0xFF) {
    if (code > 0xFFFF || !IsSjisLeadByte(static_cast<unsigned char>(code >> 8))) return 0;
    bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
  } else {
    if (IsSjisLeadByte(static_cast<unsigned char>(code))) return 0;
    bytes.push_back(static_cast<char>(code));
  }
  uint32_t cp = FirstCodePoint(Cp932ToUtf8(bytes));
  // U+FFFD is the replacement character, so it counts as a failed conversion.
  return cp == 0xFFFD ? 0 : cp;
}

// Owns one FreeType face, sized once in the constructor. RenderGlyph works in the face's single
// glyph slot without a lock, so calls on the same object must not overlap.
class FreeTypeGlyphFont : public GlyphFont {
 public:
  FreeTypeGlyphFont(std::shared_ptr<FontFileData> data, FT_Face face, const FontRequest& request)
      : data_(std::move(data)), face_(face) {
    // The fallback keeps the divisions by `upem` below away from zero.
    const int32_t upem = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
    // FreeType's descender is negative below the baseline, hence the sign change. The OS/2 table's
    // Windows values replace both numbers when their sum is positive.
    int32_t win_ascent = face_->ascender, win_descent = -face_->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        win_ascent = os2->usWinAscent;
        win_descent = os2->usWinDescent;
      }
      // Still in font units here; it is scaled to pixels below, once `ppem` is known. Without an
      // OS/2 table it stays 0.
      metrics_.ave_char_width = os2->xAvgCharWidth;
    }
    // `cell` is a divisor below, so it must be positive. An em of 1000 units is split into 875 and
    // 125.
    if (win_ascent + win_descent <= 0) {
      win_ascent = upem * 7 / 8;
      win_descent = upem - win_ascent;
    }
    // As the system sizes fonts: a positive height is the whole cell, a negative one the em.
    const double cell = win_ascent + win_descent;
    // With an em of 1000 and a cell of 900 + 300 units, height 24 gives 24 * 1000 / 1200 = 20
    // pixels per em, and height -20 gives the same em and a cell of 24. Height 0 falls back to 12.
    double ppem;
    if (request.height > 0) {
      ppem = request.height * upem / cell;
      metrics_.height = request.height;
    } else {
      ppem = request.height < 0 ? -static_cast<double>(request.height) : 12.0;
      metrics_.height = static_cast<int32_t>(std::lround(ppem * cell / upem));
    }
    // The size is in 1/64 points, and at 72 dpi a point is a pixel, so fractional sizes survive.
    // Width 0 means the same as the height.
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
    metrics_.ascent = static_cast<int32_t>(std::lround(metrics_.height * win_ascent / cell));
    // Taken as the remainder, so that ascent and descent add up to the height whatever the
    // rounding did. In the example above: 18 and 6, with an internal leading of 4.
    metrics_.descent = metrics_.height - metrics_.ascent;
    metrics_.internal_leading = metrics_.height - static_cast<int32_t>(std::lround(ppem));
    metrics_.ave_char_width = static_cast<int32_t>(std::lround(metrics_.ave_char_width * ppem / upem));
    metrics_.max_char_width = static_cast<int32_t>(std::lround(face_->max_advance_width * ppem / upem));
    // Bold is synthesised only when the face is not already bold, or the strokes would thicken
    // twice.
    embolden_ = request.weight >= 600 && !(face_->style_flags & FT_STYLE_FLAG_BOLD);
  }

  // The face leaves the library's shared state, hence the lock. `data_` is released after this
  // body, so the font's memory outlives the face.
  ~FreeTypeGlyphFont() override {
    std::lock_guard<std::mutex> lock(LibraryMutex());
    FT_Done_Face(face_);
  }

  FontMetrics Metrics() const override { return metrics_; }

  bool RenderGlyph(uint32_t code, GlyphFormat format, const GlyphTransform& t, GlyphBitmap* out) override {
    *out = GlyphBitmap{};
    const uint32_t cp = SjisToUnicode(code);
    // 0 stands for failure unless the code itself was 0.
    if (cp == 0 && code != 0) return false;
    // A character the font lacks gives index 0, the font's missing-glyph shape, which is drawn
    // rather than reported as a failure.
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    const bool identity = t.m11 == 0x10000 && t.m12 == 0 && t.m21 == 0 && t.m22 == 0x10000;
    // FT_Matrix is ordered xx, xy, yx, yy, so m21, the share of y in x, comes second.
    FT_Matrix m{t.m11, t.m21, t.m12, t.m22};
    // The face keeps its transform between loads, so it is set on each call; null brings back the
    // identity.
    FT_Set_Transform(face_, identity ? nullptr : &m, nullptr);
    const bool mono = format == GlyphFormat::kMono;
    // Embedded bitmaps are skipped because the transform and the emboldening need an outline.
    const FT_Int32 load = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face_, index, load) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (embolden_) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    GlyphMetrics& gm = out->metrics;
    // Advances are in 1/64 pixel, and adding 32 rounds to the nearest: 20.5 pixels is 1312, and
    // 1344 >> 6 is 21.
    gm.cell_inc_x = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    gm.cell_inc_y = static_cast<int32_t>((slot->advance.y + 32) >> 6);
    gm.origin_x = slot->bitmap_left;
    gm.origin_y = slot->bitmap_top;
    // A blank glyph such as a space succeeds with its advance and no bits.
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return true;
    gm.black_box_x = bm.width;
    gm.black_box_y = bm.rows;
    const uint32_t row = GlyphRowBytes(format, bm.width);
    out->bits.assign(static_cast<size_t>(row) * bm.rows, 0);
    const int pitch = bm.pitch;
    for (uint32_t y = 0; y < bm.rows; ++y) {
      // A negative pitch means the rows are stored bottom up, so they are read from the far end to
      // keep the output top row first.
      const unsigned char* src = pitch >= 0 ? bm.buffer + static_cast<size_t>(y) * pitch
                                            : bm.buffer + static_cast<size_t>(bm.rows - 1 - y) * -pitch;
      uint8_t* dst = out->bits.data() + static_cast<size_t>(y) * row;
      // The format of FreeType's bitmap is checked rather than assumed from the request, so either
      // kind converts to either output.
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        if (mono) {
          std::memcpy(dst, src, (bm.width + 7) / 8);
        } else {
          for (uint32_t x = 0; x < bm.width; ++x) dst[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 64 : 0;
        }
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const uint32_t top = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
        for (uint32_t x = 0; x < bm.width; ++x) {
          // Rescales to 0..64 with rounding: with `top` 255, 128 gives 32 and 255 gives 64. A
          // 1-bit pixel is set from level 32, half coverage.
          const uint32_t level = (src[x] * 64u + top / 2) / top;
          if (mono) {
            if (level >= 32) dst[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          } else {
            dst[x] = static_cast<uint8_t>(level);
          }
        }
      } else {
        *out = GlyphBitmap{};
        return false;
      }
    }
    return true;
  }

 private:
  std::shared_ptr<FontFileData> data_;  // FreeType reads the face from this memory
  FT_Face face_;
  FontMetrics metrics_;
  bool embolden_ = false;
};

}  // namespace

// Remembers failed matches too, so a font installed later is not found for a name already asked
// for. The lock is held through the query, which also keeps fontconfig calls from here one at a
// time.
FontMatch MatchFontFace(const std::string& face_utf8) {
  static std::mutex mutex;
  static std::map<std::string, FontMatch> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(face_utf8);
  if (it != cache.end()) return it->second;
  FontMatch m;
  if (FcInit()) m = MatchUncached(face_utf8);
  cache[face_utf8] = m;
  return m;
}

std::unique_ptr<GlyphFont> OpenSystemGlyphFont(const FontRequest& request) {
  const FontMatch match = MatchFontFace(Cp932ToUtf8(request.face));
  if (match.file.empty()) return nullptr;
  // Held to the end, since it covers the library, the file cache and the creation of the face.
  std::lock_guard<std::mutex> lock(LibraryMutex());
  FT_Library lib = Library();
  if (!lib) return nullptr;
  std::shared_ptr<FontFileData> data = LoadFontFile(match.file);
  if (!data) return nullptr;
  FT_Face face = nullptr;
  // FreeType does not copy the bytes, so `data` must live as long as the face. The index picks one
  // font out of a collection file.
  if (FT_New_Memory_Face(lib, data->bytes.data(), static_cast<FT_Long>(data->bytes.size()), match.index, &face) != 0) {
    return nullptr;
  }
  // RenderGlyph looks glyphs up by Unicode value, so a font without such a map is refused. No
  // object owns the face yet, so it is freed here.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  // The constructor sizes the face; it takes the lock only in its destructor.
  return std::make_unique<FreeTypeGlyphFont>(std::move(data), face, request);
}

}  // namespace plat
