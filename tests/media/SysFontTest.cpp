// System bitmap fonts: the description file and its textures, and the character cells
// queued for proportional, fixed-pitch, spaced and outlined text.
#include "media/SysFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Quillkit/D3DTestEnv.h"
#include "Quillkit/GrpManager.h"
#include "fixtures/FontWriters.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"

namespace {

// One queued draw command, cut down to what the tests compare. The texture pointer is borrowed
// from the command, so it is only good for comparison while the fonts are loaded.
struct Quad {
  int bucket;
  float x, y, w, h;
  int u, v;  // texels of the top-left corner
  uint32_t colour;
  uint8_t filter;
  gpu::Texture* texture;
};

// Walks the one list that holds all buckets: a node of kind 0 opens the next bucket, and any other
// node is a draw command in the bucket opened last. Within a bucket the newest command comes
// first, so callers must sort or index from the end to get reading order.
std::vector<Quad> QueuedQuads() {
  std::vector<Quad> out;
  int bucket = -1;
  for (GrpDrawNode* n = g_GrpQueue.heads; n; n = n->next) {
    if (!n->kind) {
      ++bucket;
      continue;
    }
    auto* c = static_cast<GrpDrawCommand*>(n);
    Quad q{bucket, c->v[0].x, c->v[0].y, c->v[3].x - c->v[0].x, c->v[3].y - c->v[0].y, 0, 0, c->v[0].diffuse,
           c->filter, c->texture};
    if (c->texture) {
      // Takes off the half-texel offset: in a texture 256 wide, texel 16 is stored as 16.5 / 256.
      // The added 0.01 keeps a rounded result such as 15.9999 from being cut down to 15.
      q.u = static_cast<int>(c->v[0].u * c->texture->width() - 0.5f + 0.01f);
      q.v = static_cast<int>(c->v[0].v * c->texture->height() - 0.5f + 0.01f);
    }
    out.push_back(q);
  }
  return out;
}

std::vector<float> Xs(const std::vector<Quad>& qs) {
  std::vector<float> xs;
  for (const Quad& q : qs) xs.push_back(q.x);
  return xs;
}

void WriteDbgFont(int n, int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x80FFFFFF);
  std::vector<uint8_t> png;
  ASSERT_TRUE(plat::image::EncodeImage(plat::image::FileFormat::kPng, px.data(), w, h, w, true, &png));
  tvos_test::WriteFile("grp/system/DBGFNT0" + std::to_string(n) + ".png", std::string(png.begin(), png.end()));
}

class SysFontTest : public tvos_test::D3DTest {
 protected:
  // Only writes files: each test calls LoadSysFonts itself, so one of them can remove the
  // description first. Font 1 gets a description but no image.
  void SetUp() override {
    D3DTest::SetUp();
    fixture::SysFontSpec f0;
    f0.tex_width = 192;
    f0.tex_height = 96;
    f0.font_width = 12;
    f0.font_height = 16;
    f0.default_width = 10;
    f0.widths = {{'A', 11}, {' ', 6}};
    fixture::SysFontSpec f2;
    f2.tex_width = 256;
    f2.tex_height = 128;
    f2.font_width = 16;
    f2.font_height = 20;
    f2.default_width = 8;
    f2.widths = {{'A', 15}, {'W', 14}, {'0', 9}, {'i', 5}, {' ', 4}};
    fixture::SysFontSpec f1 = f0;
    tvos_test::WriteFile("_sysfont.ini", fixture::WriteSysFontIni({f0, f1, f2}));
    WriteDbgFont(0, 192, 96);
    WriteDbgFont(2, 256, 128);
  }
  // The queue is emptied first because its commands point at the font textures. The global
  // descriptions are then overwritten so that no widths reach the next test.
  void TearDown() override {
    GrpResetQueue(nullptr);
    FreeSysFonts();
    for (SysFontDesc& f : SysFonts) f = SysFontDesc{};
    D3DTest::TearDown();
  }
  tvos_test::ScopedTempDir dir_;
};

TEST_F(SysFontTest, DescriptionsAndTexturesLoad) {
  LoadSysFonts();
  const SysFontDesc& f0 = SysFonts[0];
  EXPECT_EQ(f0.TexWidth, 192);
  EXPECT_EQ(f0.TexHeight, 96);
  EXPECT_EQ(f0.FontWidth, 12);
  EXPECT_EQ(f0.FontHeight, 16);
  EXPECT_EQ(f0.FontWidthNum, 16);
  EXPECT_EQ(f0.widths[0], 10);
  EXPECT_EQ(f0.widths['A'], 11);
  EXPECT_EQ(f0.widths[' '], 6);
  EXPECT_EQ(f0.widths['B'], 10);  // no entry: the default
  EXPECT_EQ(f0.widths[0xE0], 10);
  ASSERT_TRUE(f0.texture);
  EXPECT_EQ((*f0.texture)->width, 192);
  EXPECT_EQ(SysFonts[1].texture, nullptr);  // its image is missing; the description is not
  EXPECT_EQ(SysFonts[1].FontWidth, 12);
  ASSERT_TRUE(SysFonts[2].texture);
  EXPECT_EQ(SysFonts[2].widths['W'], 14);
  // TearDown frees again after this, so FreeSysFonts has to accept fonts whose textures are
  // already gone.
  FreeSysFonts();
  for (const SysFontDesc& f : SysFonts) EXPECT_EQ(f.texture, nullptr);
}

// The images are still on disk, but without a description they are not loaded. Drawing must refuse
// both an empty font and a null one before it queues anything.
TEST_F(SysFontTest, WithoutTheFileNothingDraws) {
  std::filesystem::remove("_sysfont.ini");
  LoadSysFonts();
  for (const SysFontDesc& f : SysFonts) {
    EXPECT_EQ(f.FontWidthNum, 0);
    EXPECT_EQ(f.texture, nullptr);
    EXPECT_EQ(DrawFontText(0, 16, 0, "A", 255, 255, 0, &f, 16, 0, 0), 0);
  }
  EXPECT_EQ(DrawFontText(0, 16, 0, "A", 255, 255, 0, nullptr, 16, 0, 0), 0);
  EXPECT_TRUE(QueuedQuads().empty());
}

// Each character moves the next one by its width times size / 16, cut to a whole number; size -1
// keeps the font's own 16. The spacer W03 moves it by 3 * 14 = 42 at size 16 and 3 * 28 = 84 at
// size 32.
TEST_F(SysFontTest, CharactersAdvanceByTheirScaledWidths) {
  LoadSysFonts();
  const SysFontDesc* f = &SysFonts[2];
  struct Case {
    const char* what;
    // A hex escape swallows every hex digit after it, so an "A" that follows \xA0 has to start a
    // new literal.
    const char* text;
    int size;
    std::vector<float> xs;  // x of every queued cell, starting at x 100
  } cases[] = {
      {"scale 1.5: trunc(15 * 1.5) = 22", "AA", 24, {100, 122}},
      {"natural size", "AW0", -1, {100, 115, 129}},
      {"a space draws nothing", "A A", 16, {100, 119}},
      {"two-byte characters take the default twice", "\x82\xA0" "A", 16, {116}},
      {"control bytes take the default", "\tA", 16, {108}},
      {"spacer: three scaled W", "\x81Kx" "SA:W03]A", 16, {142}},
      {"spacer at scale 2", "\x81Kx" "SA:W03]A", 32, {184}},
      {"spacer with one digit", "\x81Kx" "SA:W3]]A", 16, {142}},
      {"malformed spacer ends the text", "A\x81Kx" "SB:W03]A", 16, {100}},
      {"spacer whose ] is last", "A\x81Kx" "SA:W03]", 16, {100}},
      {"a lone 0x81 takes the default", "\x81" "A", 16, {108}},
  };
  for (const Case& c : cases) {
    GrpResetQueue(nullptr);
    EXPECT_EQ(DrawFontText(100, static_cast<int16_t>(c.size), 40, c.text, 255, 255, 3, f, -1, 0, 0), 1);
    std::vector<float> xs = Xs(QueuedQuads());
    // The queue gives the newest cell first, while the table lists x in reading order.
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, c.xs) << c.what;
  }
}

TEST_F(SysFontTest, CellsQuadsAndColours) {
  LoadSysFonts();
  const SysFontDesc* f = &SysFonts[2];
  // Any value but 1 would do: the check after the call then proves that drawing sets the mode.
  BlendMode = 2;
  EXPECT_EQ(DrawFontText(10, 24, 30, "0!", 0x40, 0x80, 5, f, -1, 0, 0), 1);
  EXPECT_EQ(BlendMode, 1);
  EXPECT_EQ(FilterMode, 1);
  std::vector<Quad> q = QueuedQuads();
  ASSERT_EQ(q.size(), 2u);
  // Newest first within the bucket: "!" then "0".
  const Quad& zero = q[1];
  EXPECT_EQ(zero.bucket, 5 + 256);
  EXPECT_EQ(zero.x, 10);
  EXPECT_EQ(zero.y, 30);
  // The quad covers the whole cell, 16 * 1.5 = 24, although the next character starts only 13
  // further on, so neighbouring quads overlap.
  EXPECT_EQ(zero.w, 24);
  EXPECT_EQ(zero.h, 20);  // the font's own height
  // The cell number is the character code less 32, so "0" is 48 - 32 = 16. A row holds 256 / 16 =
  // 16 cells, which puts it at the start of the second row, 20 texels down.
  EXPECT_EQ(zero.u, 0);   // cell 16: column 0, row 1
  EXPECT_EQ(zero.v, 20);
  EXPECT_EQ(zero.colour, 0x80404040u);
  EXPECT_EQ(zero.filter, 2);
  EXPECT_EQ(zero.texture, (*f->texture)->texture);
  EXPECT_EQ(q[0].u, 16);  // "!" is cell 1
  EXPECT_EQ(q[0].v, 0);
  EXPECT_EQ(q[0].x, 10 + 13);  // trunc(9 * 1.5)
}

// The last two arguments are the pitch and the mode: 1 centres a character in its pitch, 2 sets it
// at the left edge. A two-byte character fills two pitches. The expected values run newest first,
// as nothing sorts them here.
TEST_F(SysFontTest, FixedPitchModes) {
  LoadSysFonts();
  const SysFontDesc* f = &SysFonts[2];
  DrawFontText(0, 16, 0, "iA", 255, 255, 0, f, 16, 20, 1);  // centred: (20 - 5) / 2, (20 - 15) / 2
  EXPECT_EQ(Xs(QueuedQuads()), (std::vector<float>{20 + 2, 7}));
  GrpResetQueue(nullptr);
  DrawFontText(0, 16, 0, "i\x82\xA0" "A", 255, 255, 0, f, 16, 0, 2);  // left in a pitch of the size
  EXPECT_EQ(Xs(QueuedQuads()), (std::vector<float>{48, 0}));
  GrpResetQueue(nullptr);
  // A pitch of 11 applies even though "A" is 15 wide: the spacer starts at 11 and "i" at 22,
  // whatever count the spacer names.
  DrawFontText(0, 16, 0, "A\x81Kx" "SA:W03]i", 255, 255, 0, f, 16, 11, 2);  // the spacer takes one pitch
  EXPECT_EQ(Xs(QueuedQuads()), (std::vector<float>{22, 0}));
}

TEST_F(SysFontTest, OutlinedTextUsesFontTwoUnderItsBlackCopies) {
  LoadSysFonts();
  EXPECT_EQ(GetSysFontTextWidth("AAW i", 16), 15 + 15 + 14 + 4 + 5);
  EXPECT_EQ(GetSysFontTextWidth("A", -1), 15);
  EXPECT_EQ(GetSysFontTextWidth("A\x81Kx" "SA:W02]A", 32), 30 + 56 + 30);
  EXPECT_EQ(GetSysFontTextWidth("A\x81Kx" "SA:W02]", 16), 15);
  EXPECT_EQ(GetSysFontTextWidth(nullptr, 16), 0);
  GrpResetQueue(nullptr);
  EXPECT_EQ(DrawSysFontText(1, 100, "AAiAi", 16, 50, 0xC0, 0xF0, 18, 9), 1);  // 15*3 + 5*2 = 55 -> 27
  std::vector<Quad> q = QueuedQuads();
  ASSERT_EQ(q.size(), 25u);
  // Newest first: the four black copies, then the text in its grey on top of them.
  const float x = 100 - 27;
  const std::pair<float, float> at[5] = {{x, 49}, {x, 51}, {x - 1, 50}, {x + 1, 50}, {x, 50}};
  for (int copy = 0; copy < 5; ++copy) {
    // A copy is queued in reading order and read back reversed, so its first character is the last
    // of its five quads.
    const Quad& first = q[copy * 5 + 4];  // the first character of that copy
    EXPECT_EQ(first.x, at[copy].first) << copy;
    EXPECT_EQ(first.y, at[copy].second) << copy;
    EXPECT_EQ(first.colour, copy == 4 ? 0xF0C0C0C0u : 0xF0000000u) << copy;
    EXPECT_EQ(first.h, 18);
    EXPECT_EQ(first.bucket, 9 + 256);
    EXPECT_EQ(first.texture, (*SysFonts[2].texture)->texture);
  }
  // 41 pixels wide: centred on 100 starts at 100 - 20; right-aligned at 100 - 41.
  ASSERT_EQ(GetSysFontTextWidth("A00B", 16), 41);
  for (auto [alignment, x0] : {std::pair{0, 100}, {1, 80}, {2, 59}, {7, 100}}) {
    GrpResetQueue(nullptr);
    DrawSysFontText(alignment, 100, "A00B", 16, 0, 255, 255, 16, 0);
    EXPECT_EQ(QueuedQuads().back().x, x0) << alignment;  // the first character of the text itself
  }
}

TEST_F(SysFontTest, StartMessagesIndentAllButTheSelectedLine) {
  LoadSysFonts();
  EXPECT_STREQ(StartMessageTable[0].text, "START MESSAGE");
  EXPECT_STREQ(StartMessageTable[14].text, "BATTLE 13");
  EXPECT_EQ(StartMessageTable[14].y, 50 + 25 * 14);
  EXPECT_STREQ(StartMessageTable[15].text, "");
  DrawStartMessages(2, 1);
  EXPECT_EQ(FilterMode, 1);
  std::vector<Quad> q = QueuedQuads();
  // "BATTLE 00" of line 1 at x 50, then "START MESSAGE" at 66, each with its outline.
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.front().bucket, 0x2FF + 256);
  // Starts beyond any real x, so a line that was never drawn fails the checks below. The outline
  // lies one pixel around the text, hence the y bands three pixels high and the 1 taken off each
  // expected x.
  float min_line0 = 1e9, min_line1 = 1e9;
  for (const Quad& c : q) {
    EXPECT_EQ(c.h, 20);
    EXPECT_EQ(c.w, 12);
    if (c.y >= 49 && c.y <= 51) min_line0 = std::min(min_line0, c.x);
    if (c.y >= 74 && c.y <= 76) min_line1 = std::min(min_line1, c.x);
  }
  EXPECT_EQ(min_line0, 66 - 1);
  EXPECT_EQ(min_line1, 50 - 1);
}

}  // namespace
