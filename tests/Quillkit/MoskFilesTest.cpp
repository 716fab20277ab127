// Mosk animation files in both forms: parts, cells and pages, defaults, replacement of a
// pattern, embedded page pixels, and the checks that reject a damaged file.
#include "Quillkit/MoskFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3DTestEnv.h"
#include "HandBytes.h"
#include "fixtures/CharaDataWriters.h"
#include "support/TempDir.h"

using fixture::MoskPartSpec;
using fixture::MoskSpec;

namespace {

// Lets unique_ptr free a set through ReleaseMoskData, so a set is released even when an ASSERT
// leaves the test early.
struct SetDeleter {
  void operator()(CMoskData* s) const { ReleaseMoskData(s); }
};
using SetPtr = std::unique_ptr<CMoskData, SetDeleter>;

// Takes ownership of the parser's result; a rejected file comes back as an empty pointer. The
// length is passed along with the bytes because these files contain zeros. With textures left at
// 0, embedded page pixels are read past and the page's texture stays null.
SetPtr Parse(const std::string& bytes, int textures = 0) {
  return SetPtr(ParseMoskData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), textures));
}

// One set that both writers can turn into a file. Part a gets values that differ from the
// defaults, so a field that is not read shows up. Part b sits in slot 39, the last of 40, and
// names cell 999, which the set does not define; parsing accepts that.
MoskSpec Sample() {
  MoskSpec s;
  MoskPartSpec a;
  a.slot = 0;
  a.cell = 3;
  a.priority = 7;
  a.x = -12;
  a.y = 30;
  a.pa = 5;
  a.zoom_x = 1.5f;
  a.zoom_y = 0.25f;
  a.angle = 0.25f;
  a.colour = 0x80FF4020u;
  a.additive = 0x102030u;
  a.flips = 3;
  a.blend = 1;
  a.filter = 1;
  MoskPartSpec b;
  b.slot = 39;
  b.cell = 999;
  s.patterns.push_back({2, "walk", {a, b}});
  // Kept last so that the old-form tests can drop it with pop_back; their layout cannot number a
  // pattern 1500.
  s.patterns.push_back({1500, "far", {b}});
  fixture::MoskCellSpec c;
  c.number = 3;
  c.name = "arm";
  c.page = 1;
  c.tx = 9;
  c.u = 16;
  c.v = 32;
  c.width = 48;
  c.height = 64;
  c.drawn_width = 96;
  c.drawn_height = 128;
  c.centre_x = 24;
  c.centre_y = 60;
  c.jp0 = -1;
  c.jp1 = 2;
  s.cells.push_back(c);
  fixture::MoskPageSpec g;
  g.number = 1;
  g.name = "page1";
  g.type = 4;
  g.has_pixels = true;
  g.width = 2;
  g.height = 2;
  // Four pixels of four bytes, row by row, with every byte different, so a swapped channel, pixel
  // or row would be noticed.
  g.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  s.pages.push_back(g);
  return s;
}

}  // namespace

TEST(MoskFile, TaggedRoundTrip) {
  SetPtr set = Parse(fixture::WriteMoskFile(Sample()));
  ASSERT_TRUE(set);
  MoskPattern* p = GetMoskPattern(set.get(), 2);
  ASSERT_TRUE(p);
  EXPECT_STREQ(p->name, "walk");
  MoskPart* a = GetMoskPart(set.get(), 2, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->cell, 3);
  EXPECT_EQ(a->priority, 7u);
  EXPECT_EQ(a->x, -12);
  EXPECT_EQ(a->y, 30);
  EXPECT_EQ(a->pa, 5u);
  EXPECT_EQ(a->zoom_x, 1.5f);
  EXPECT_EQ(a->zoom_y, 0.25f);
  EXPECT_EQ(a->angle, 0.25f);
  EXPECT_EQ(a->colour, 0x80FF4020u);
  EXPECT_EQ(a->additive, 0x102030u);
  EXPECT_EQ(a->flips, 3);
  EXPECT_EQ(a->blend, 1);
  EXPECT_EQ(a->filter, 1);
  EXPECT_EQ(GetMoskPart(set.get(), 2, 39)->cell, 999);
  // A slot the file does not mention gives null, not a part filled with defaults.
  EXPECT_EQ(GetMoskPart(set.get(), 2, 1), nullptr);
  // A number beyond the starting count grows the list.
  EXPECT_EQ(set->patterns.count, 1501u);
  EXPECT_TRUE(GetMoskPart(set.get(), 1500, 39));
  MoskCell* c = set->cells[3];
  ASSERT_TRUE(c);
  EXPECT_STREQ(c->name, "arm");
  EXPECT_EQ(c->page, 1u);
  EXPECT_EQ(c->tx, 9u);
  EXPECT_EQ(c->v, 32);
  EXPECT_EQ(c->height, 64);
  EXPECT_EQ(c->drawn_height, 128);
  EXPECT_EQ(c->centre_y, 60);
  EXPECT_EQ(c->jp[0], -1);
  EXPECT_EQ(c->jp[1], 2);
  MoskPage* g = GetMoskPage(set.get(), 1);
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->name, "page1");
  EXPECT_EQ(g->type, 4u);
  EXPECT_EQ(g->texture, nullptr);  // read without textures
  EXPECT_EQ(GetMoskPage(set.get(), 0), nullptr);
}

TEST(MoskFile, EmbeddedPagePixelsBecomeThePageTexture) {
  std::vector<PagePixels> pages;
  // The capture points at a local vector, so it has to be taken back before the vector goes away,
  // and before any ASSERT that could leave the test.
  SetPageCapture(&pages);
  SetPtr set = Parse(fixture::WriteMoskFile(Sample()), 1);
  SetPageCapture(nullptr);
  ASSERT_TRUE(set);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].format, kPageFormatA8R8G8B8);
  EXPECT_EQ(pages[0].width, 2u);
  EXPECT_EQ(pages[0].height, 2u);
  EXPECT_EQ(pages[0].bits, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                 15, 16}));
}

TEST(MoskFile, HandMadeFileDefaultsAndReplacement) {
  hand::Bytes f;
  // The explicit length of 16 keeps the four zeros after the 12 letters; built from the literal
  // alone, the string would end at the first zero.
  f.raw(std::string("MoskDataFile\0\0\0\0", 16)).zeros(16).t("_STR");
  // An unknown tag between blocks is skipped rather than rejected, as is PRXX inside a part below.
  f.t("ZZZZ");
  // Names take a fixed field of 32 bytes, here 4 + 28. A wrong count would shift each tag after
  // it.
  f.t("P_ST").u(3).t("PANM").raw(std::string("old\0", 4)).zeros(28);
  f.t("PRST").u(0).t("PRID").u(1).t("PRED").t("P_ED");
  // Gives neither a name nor a part 0, so anything left over from the first block would show that
  // the two were merged.
  f.t("P_ST").u(3).t("PRST").u(4).t("PRID").u(8).t("PRXX").t("PRED").t("P_ED");
  f.t("PGST").u(0).t("PGNM").raw(std::string("pg\0", 3)).zeros(29).t("PGTP").u(2);
  // Width 1, height 1 and 32 bits, followed by the 4 bytes of the single pixel. They must be
  // stepped over even though no texture is wanted, or PGED would not be found.
  f.t("PGTX").u(1).u(1).u(32).u(0xFFFFFFFF).t("PGED");
  f.t("_END");
  SetPtr set = Parse(f.s);
  ASSERT_TRUE(set);
  // The second block for pattern 3 replaces the first.
  EXPECT_STREQ(GetMoskPattern(set.get(), 3)->name, "");
  EXPECT_EQ(GetMoskPart(set.get(), 3, 0), nullptr);
  MoskPart* p = GetMoskPart(set.get(), 3, 4);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->cell, 8);
  EXPECT_EQ(p->zoom_x, 1.0f);
  EXPECT_EQ(p->zoom_y, 1.0f);
  EXPECT_EQ(p->colour, 0xFFFFFFFFu);
  EXPECT_EQ(p->additive, 0u);
  EXPECT_EQ(p->angle, 0.0f);
  MoskPage* g = GetMoskPage(set.get(), 0);
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->name, "pg");
  EXPECT_EQ(g->type, 2u);
  EXPECT_EQ(g->texture, nullptr);
}

TEST(MoskFile, NamesMayFillTheirWholeField) {
  // Fills the 32-byte field without a terminating zero, so the reader has to end the string
  // itself. Comparing with the whole string catches both a cut name and one that runs on.
  const std::string full(32, 'n');
  hand::Bytes f;
  f.raw(std::string("MoskDataFile\0\0\0\0", 16)).zeros(16).t("_STR");
  f.t("P_ST").u(1).t("PANM").raw(full).t("P_ED");
  f.t("PPST").u(2).t("PPNM").raw(full).t("PPTP").u(7).t("PPED");
  f.t("PGST").u(0).t("PGNM").raw(full).t("PGTP").u(3).t("PGED");
  f.t("_END");
  SetPtr set = Parse(f.s);
  ASSERT_TRUE(set);
  EXPECT_EQ(GetMoskPattern(set.get(), 1)->name, full);
  EXPECT_EQ(set->cells[2]->name, full);
  EXPECT_EQ(set->cells[2]->page, 7u) << "the tags after a full name are read in step";
  EXPECT_EQ(GetMoskPage(set.get(), 0)->name, full);
  EXPECT_EQ(GetMoskPage(set.get(), 0)->type, 3u);
}

TEST(MoskFile, PartLookupLimits) {
  SetPtr set = Parse(fixture::WriteMoskFile(Sample()));
  EXPECT_EQ(GetMoskPart(nullptr, 2, 0), nullptr);
  EXPECT_EQ(GetMoskPart(set.get(), -1, 0), nullptr);
  EXPECT_EQ(GetMoskPart(set.get(), 2, -1), nullptr);
  EXPECT_EQ(GetMoskPart(set.get(), 2, 40), nullptr);
  // The highest pattern is 1500, so the count is 1501 and this is the first number past the end.
  // Pattern 5 below is within the count but was never defined.
  EXPECT_EQ(GetMoskPart(set.get(), 1501, 0), nullptr);
  EXPECT_EQ(GetMoskPart(set.get(), 5, 0), nullptr);
}

TEST(MoskFile, OlderFixedLayoutForm) {
  MoskSpec s = Sample();
  s.patterns.pop_back();  // the old form has 1000 pattern slots
  // Replaces the counting bytes with zeros, 2 * 2 * 4 = 16 of them, so that only the two bytes set
  // below differ.
  s.pages[0].pixels.assign(16, 0);
  s.pages[0].pixels[0] = 0x10;  // blue of pixel 0
  s.pages[0].pixels[3] = 0xFF;
  std::vector<PagePixels> pages;
  SetPageCapture(&pages);
  SetPtr set = Parse(fixture::WriteOldMoskFile(s), 1);
  SetPageCapture(nullptr);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->patterns.count, kMoskPatternSlots);
  // Every pattern exists, named from the table.
  ASSERT_TRUE(GetMoskPattern(set.get(), 999));
  EXPECT_STREQ(GetMoskPattern(set.get(), 2)->name, "walk");
  MoskPart* a = GetMoskPart(set.get(), 2, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->x, -12);
  EXPECT_EQ(a->y, 30);
  EXPECT_EQ(a->zoom_x, 1.5f);
  EXPECT_EQ(a->angle, 0.25f);
  EXPECT_EQ(a->colour, 0x80FF4020u);
  EXPECT_EQ(a->additive, 0x102030u);
  EXPECT_EQ(a->priority, 7u);
  EXPECT_EQ(a->flips, 3);
  EXPECT_EQ(GetMoskPart(set.get(), 2, 1), nullptr);
  ASSERT_TRUE(set->cells[3]);
  EXPECT_STREQ(set->cells[3]->name, "arm");
  EXPECT_EQ(set->cells[3]->centre_y, 60);
  // Sample sets -1 and 2 here, but neither value survives the old form.
  EXPECT_EQ(set->cells[3]->jp[0], 0);
  // The count is the highest page number plus one; page 0 is a hole and must read as null.
  ASSERT_EQ(set->pages.count, 2u);
  EXPECT_EQ(GetMoskPage(set.get(), 0), nullptr);
  MoskPage* g = GetMoskPage(set.get(), 1);
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->name, "page1");
  // Also not what Sample asks for: its type 4 comes back as 2 from this form.
  EXPECT_EQ(g->type, 2u);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].bits[0], 0x10);
  EXPECT_EQ(pages[0].bits[3], 0xFF);
}

TEST(MoskFile, OlderFormHandMadeEntry) {
  // One pattern whose part 0 stores x 320, y 448, zoom 1500 and angle 2500.
  std::string f(40044, '\0');
  hand::PutU32(f, 0, 2);
  hand::PutU32(f, 4, 0x01234567);
  // Entry 0 of the pattern offset table at byte 40. The offset is the size before the record is
  // appended, 40044, so this must come before f += rec.s.
  hand::PutU32(f, 40, static_cast<uint32_t>(f.size()));
  hand::Bytes rec;
  // Positions are stored with an origin of (320, 448), so these come out as 0, 0. Zooms are in
  // thousandths, 1500 giving 1.5, and angles in ten-thousandths of a turn, 2500 giving 0.25.
  rec.zeros(32).u(6).i(320).i(448).u(0).b(0).b(0).b(0).b(0).i(1500).i(1000).i(2500);
  // Colour bytes run from alpha down to blue: FF 01 02 03 gives 0xFF010203, and 04 05 06 gives the
  // additive 0x040506. The 9 is the priority.
  rec.b(0xFF).b(1).b(2).b(3).b(4).b(5).b(6).b(9).zeros(64);
  // The other 39 slots have cell -1 and keep the size of part 0, 4 + 100 = 104 bytes, because
  // parts are found by position alone.
  for (int k = 1; k < 40; ++k) rec.i(-1).zeros(100);
  f += rec.s;
  // Offset of the page block, again taken before that block is appended. All zeros there means no
  // pages.
  hand::PutU32(f, 40040, static_cast<uint32_t>(f.size()));
  f += std::string(3628, '\0');
  SetPtr set = Parse(f);
  ASSERT_TRUE(set);
  MoskPart* p = GetMoskPart(set.get(), 0, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->cell, 6);
  EXPECT_EQ(p->x, 0);
  EXPECT_EQ(p->y, 0);
  EXPECT_EQ(p->zoom_x, 1.5f);
  EXPECT_EQ(p->zoom_y, 1.0f);
  EXPECT_EQ(p->angle, 0.25f);
  EXPECT_EQ(p->colour, 0xFF010203u);
  EXPECT_EQ(p->additive, 0x040506u);
  EXPECT_EQ(p->priority, 9u);
  EXPECT_EQ(set->pages.count, 0u);
}

TEST(MoskFile, DamagedFilesAreRejected) {
  // Wraps a body in a valid header and, unless told otherwise, the end tag, so each case below
  // carries only its own damage.
  auto tagged = [](const std::string& body, bool end = true) {
    hand::Bytes f;
    f.raw(std::string("MoskDataFile\0\0\0\0", 16)).zeros(16).t("_STR").raw(body);
    if (end) f.t("_END");
    return f.s;
  };
  // Proves that the wrapper itself is accepted; without this the rejections could all come from a
  // bad header.
  ASSERT_TRUE(Parse(tagged(hand::Bytes().t("P_ST").u(1).t("P_ED").s)));
  // Several cases sit just past a limit: part slot 40, cell 1000, a depth of 33 bits. The number
  // 0xFFFFFFFF would wrap to 0 if one were added to get a count. The 4 by 4 page needs 64 bytes of
  // pixels but has 60, so its pixel area runs over the PGED tag.
  const std::string cases[] = {
      tagged(hand::Bytes().t("P_ST").u(1).t("P_ED").s, false),
      tagged(hand::Bytes().t("P_ST").u(1).s),
      tagged(hand::Bytes().t("P_ST").u(1).t("PRST").u(40).t("PRED").t("P_ED").s),
      tagged(hand::Bytes().t("P_ST").u(40000).t("P_ED").s),
      tagged(hand::Bytes().t("P_ST").u(0xFFFFFFFF).t("P_ED").s),
      tagged(hand::Bytes().t("PPST").u(1000).t("PPED").s),
      tagged(hand::Bytes().t("PGST").u(0xFFFFFFFF).t("PGED").s),
      tagged(hand::Bytes().t("PGST").u(0).t("PGTX").u(1).u(1).u(33).u(0).u(0).t("PGED").s),
      tagged(hand::Bytes().t("PGST").u(0).t("PGTX").u(4).u(4).u(32).zeros(60).t("PGED").s),
      tagged(hand::Bytes().t("PGST").u(0).t("PGTX").u(100000).u(1).u(0).t("PGED").s),
      std::string("MoskDataFile\0\0\0\0", 16) + std::string(16, '\0') + "_ST",
      std::string("MoskDataFile\0\0\0\0", 16) + std::string(16, '\0') + "XSTR_END",
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(Parse(c));
    // Again with textures, since pixels are then used instead of skipped and the damage must be
    // caught on that path too.
    EXPECT_FALSE(Parse(c, 1));
  }
  MoskSpec s = Sample();
  s.patterns.pop_back();
  const std::string old = fixture::WriteOldMoskFile(s);
  ASSERT_TRUE(Parse(old));
  std::string bad = old;
  hand::PutU32(bad, 0, 3);
  EXPECT_FALSE(Parse(bad));
  bad = old;
  hand::PutU32(bad, 4, 0x01234568);
  EXPECT_FALSE(Parse(bad));
  bad = old;
  // Pattern 2 now starts 100 bytes before the end, too few for a record of 32 + 40 * 104 = 4192
  // bytes.
  hand::PutU32(bad, 40 + 4 * 2, static_cast<uint32_t>(old.size() - 100));
  EXPECT_FALSE(Parse(bad));
  bad = old;
  // Cell offsets follow the 1000 pattern offsets, at 40 + 4000 = 4040. This leaves cell 3 only 10
  // bytes.
  hand::PutU32(bad, 4040 + 4 * 3, static_cast<uint32_t>(old.size() - 10));
  EXPECT_FALSE(Parse(bad));
  bad = old;
  // So close to the top of 32 bits that adding a block size could wrap round and seem to lie
  // inside the file.
  hand::PutU32(bad, 40040, 0xFFFFFFF0u);
  EXPECT_FALSE(Parse(bad));
  EXPECT_FALSE(Parse(old.substr(0, old.size() - 1)));  // the last page's pixels cut short
  // One byte short of the fixed 40044-byte front part, cutting into the page offset itself.
  EXPECT_FALSE(Parse(old.substr(0, 40043)));
}

TEST(MoskFile, LoadFromDiskAndPageBitmaps) {
  tvos_test::ScopedTempDir dir;
  tvos_test::WriteFile(dir.path() / "m.mosk", fixture::WriteMoskFile(Sample()));
  // The name is built from the prefix and the page number in three digits, so page 1 of "fx" is
  // fx_MOSK001.bmp. The content is no real bitmap; the capture receives the file's bytes as they
  // are.
  tvos_test::WriteFile(dir.path() / "data" / "fx" / "fx_MOSK001.bmp", "BM-page");
  EXPECT_EQ(IsMoskFile("m.mosk"), 1);
  EXPECT_EQ(IsMoskFile("missing"), 0);
  SetPtr set(LoadMoskFile("m.mosk", 0));
  ASSERT_TRUE(set);
  std::vector<std::vector<uint8_t>> images;
  SetImageCapture(&images);
  LoadMoskPageBitmaps(set.get(), "fx");
  SetImageCapture(nullptr);
  // One image, because the sample has only page 1; the hole at page 0 asks for no file.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(std::string(images[0].begin(), images[0].end()), "BM-page");
  EXPECT_EQ(LoadMoskFile("missing", 0), nullptr);
}

class MoskDeviceTest : public tvos_test::D3DTest {};

TEST_F(MoskDeviceTest, PagesBecomeManagedTextures) {
  // Taken before parsing, so the checks compare differences and do not depend on textures that
  // already exist.
  uint32_t live = LiveTextureCount;
  SetPtr set = Parse(fixture::WriteMoskFile(Sample()), 1);
  ASSERT_TRUE(set);
  MoskPage* g = GetMoskPage(set.get(), 1);
  ASSERT_TRUE(g && g->texture);
  EXPECT_EQ((*g->texture)->desc.format, kFmtA8R8G8B8);
  EXPECT_EQ((*g->texture)->desc.pool, kPoolManaged);
  EXPECT_EQ((*g->texture)->width, 2);
  // Pixel (1, 0) is bytes 5 to 8, read with the lowest byte first. Pixel (0, 1) starts at byte 9,
  // which shows that rows are stored from the top down.
  EXPECT_EQ(TexturePixel(g->texture, 1, 0), 0x08070605u);
  EXPECT_EQ(TexturePixel(g->texture, 0, 1), 0x0C0B0A09u);
  EXPECT_EQ(LiveTextureCount, live + 1);
  // The set owns its page textures, so releasing it must bring the count back to where it began.
  set.reset();
  EXPECT_EQ(LiveTextureCount, live);
  SetPtr bare = Parse(fixture::WriteMoskFile(Sample()), 0);
  EXPECT_EQ(GetMoskPage(bare.get(), 1)->texture, nullptr);
}
