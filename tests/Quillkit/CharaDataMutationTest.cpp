// Thousands of corrupted variants of each character data format: every one either loads and
// can be walked in full, or is refused with a clean failure that leaves nothing behind. Run
// under the sanitizers to catch reads out of bounds and leaks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "D3DTestEnv.h"
#include "Quillkit/BmpparFiles.h"
#include "Quillkit/MoskFiles.h"
#include "Quillkit/Vdx6Files.h"
#include "Quillkit/VdxProject.h"
#include "fixtures/CharaDataWriters.h"
#include "fixtures/VdxBuilder.h"
#include "support/TempDir.h"

namespace {

// Drives the character data parsers with damaged copies of files built in memory by the fixture
// writers. Each test makes a base file, has a seeded Mutator spoil a copy per round, parses it,
// reads through what was accepted and releases it. One Mutator's random state runs on from round
// to round, so a given variant comes back only by replaying those before it. The tests count
// accepted and refused variants and check both, since a run that fell all on one side would
// exercise only half of the parser. The two device tests also compare LiveTextureCount before and
// after.
constexpr int kVariants = 3000;

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : rng_(seed) {}

  // `hot` ranges are where the format keeps its counts and offsets; half of the damage lands
  // there, the rest anywhere.
  std::string Mutate(const std::string& base, const std::vector<std::pair<size_t, size_t>>& hot) {
    std::string s = base;
    // One to three edits, each made on the result of the last. The loop stops once the string is
    // empty, because Position would then divide by a size of zero.
    int edits = 1 + static_cast<int>(rng_() % 3);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = Position(s.size(), hot);
      switch (rng_() % 6) {
        case 0:
        case 1:
          // The new byte can equal the old one, so a variant may come out identical to the base
          // file.
          s[at] = static_cast<char>(rng_());
          break;
        case 2: {
          // Small counts, values next to powers of two, and the limits of signed and unsigned
          // 32-bit integers, where size arithmetic tends to wrap or change sign.
          static const uint32_t kInteresting[] = {0,          1,          2,     8,
                                                  9,          31,         32,    33,
                                                  40,         255,        256,   999,
                                                  1000,       0x7FFF,     0xFFFF, 0x10000,
                                                  0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
          uint32_t v = kInteresting[rng_() % (sizeof(kInteresting) / sizeof(kInteresting[0]))];
          // Written low byte first at any alignment and clipped at the end of the string: 0x10000
          // becomes 00 00 01 00, or just 00 00 when two bytes remain.
          for (int i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = static_cast<char>(v >> (8 * i));
          break;
        }
        case 3:
          // Position returns an index below the size, so this drops at least one byte, and the
          // whole string when it is 0.
          s.resize(at);
          break;
        case 4:
          // The length is clamped at the end of the string. What follows moves down, so stored
          // offsets beyond this point no longer match their data.
          s.erase(at, 1 + rng_() % 64);
          break;
        default: {
          size_t len = 1 + rng_() % 64;
          // substr returns a separate copy, clamped at the end, so the string is not inserted from
          // itself while it grows.
          s.insert(at, s.substr(at, len));
          break;
        }
      }
    }
    return s;
  }

 private:
  // Needs size > 0. Half of the calls try a hot range; an empty range falls through to a uniform
  // pick.
  size_t Position(size_t size, const std::vector<std::pair<size_t, size_t>>& hot) {
    if (!hot.empty() && rng_() % 2 == 0) {
      const auto& r = hot[rng_() % hot.size()];
      // Ranges were given for the undamaged file, and earlier edits may have shortened it. With
      // size 30 and a range of 40 to 100, lo is 29 and hi is 30, so the last byte is chosen.
      size_t lo = r.first < size ? r.first : size - 1;
      size_t hi = r.second < size ? r.second : size;
      if (hi > lo) return lo + rng_() % (hi - lo);
    }
    return rng_() % size;
  }
  std::mt19937 rng_;
};

const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Reads everything a loaded set points to, as its users would.
uint64_t WalkVdx(const CVdxData* set) {
  // The sum only gives the reads a use; the caller ignores it.
  uint64_t sum = 0;
  for (uint32_t n = 0; n < set->patterns.count; ++n) {
    VdxPattern* p = GetVdxPattern(set, n);
    if (!p) continue;
    sum += p->flags + (p->comment ? p->comment[0] : 0) + p->name[0];
    for (uint32_t i = 0; i < GetVdxFrameCount(p); ++i) {
      // Not checked for null: each index below GetVdxFrameCount has to yield a frame, even in a
      // set left by a failed load.
      const VdxFrame* f = GetVdxFrame(set, n, i);
      sum += f->anim.duration + f->anim.graphic_number;
      if (f->state) {
        sum += f->state->stance;
        if (f->state->motion) sum += f->state->motion->x_velocity_add;
        if (f->state->sine) sum += f->state->sine->x_period;
      }
      if (f->attack) sum += f->attack->ATHV[7] + f->attack->ATBG;
      for (int k = 0; k < f->condition_count; ++k) {
        // An entry below the count may still be null, here and in the three lists that follow.
        if (f->conditions[k]) sum += f->conditions[k]->params[9];
      }
      for (int k = 0; k < f->effect_count; ++k) {
        if (f->effects[k]) sum += f->effects[k]->params[11];
      }
      for (int k = 0; k < f->body_box_count; ++k) {
        if (f->body_boxes[k]) sum += f->body_boxes[k]->y2;
      }
      for (int k = 0; k < f->attack_box_count; ++k) {
        if (f->attack_boxes[k]) sum += f->attack_boxes[k]->y2;
      }
    }
  }
  return sum;
}

fixture::VdxBuilder RichData() {
  fixture::VdxBuilder b;
  fixture::VdxStateSpec st;
  st.motion = fixture::VdxMotionSpec{0x11, 1, 2, 3, 4};
  st.sine = fixture::VdxSineSpec{0x22, 1, 2, 3, 4, 0.5f, 0.25f};
  fixture::VdxAttackSpec at;
  at.hit_vectors = {1, 2, 3};
  at.guard_vectors = {4};
  // Patterns 0, 7, 14 and 21, which leaves gaps in the numbering and lets the later Pattern(7)
  // collide with the second one.
  for (int n = 0; n < 4; ++n) {
    b.Pattern(n * 7, "p").Frame(1, 2).Body(0, -1, -2, 3, 4).Body(3, 1, 1, 2, 2).State(st);
    b.If(14, {1, 2, 3}).Effect(2, 3, {4, 5}).Hit(1, 5, 5, 9, 9).Attack(at);
    b.Frame(2, 3).SameBody(0, 0).SameHit(0, 2).SameState(0).If(1).If(2, std::vector<int32_t>(12, 1));
    b.LastPattern().comment = "c";
  }
  // Read and discarded: a second definition and a negative number.
  b.Pattern(7, "again").Frame(3).Body(0, 1, 1, 2, 2).State({}).SameBody(1, 0).SameState(0);
  b.Pattern(-4, "negative").Frame(3).Hit(0, 1, 1, 2, 2).If(3);
  return b;
}

}  // namespace

TEST(CharaDataMutation, HitJudgementFilesFailCleanly) {
  fixture::VdxBuilder b = RichData();
  fixture::VdxBuilder keep;
  keep.Pattern(999, "kept").Frame(1);
  const std::string kept = keep.Bytes();
  for (fixture::VdxLayout layout : {fixture::VdxLayout::kPooled, fixture::VdxLayout::kSeparate}) {
    const std::string base = b.Bytes(layout);
    Mutator m(layout == fixture::VdxLayout::kPooled ? 1u : 2u);
    int accepted = 0, rejected = 0;
    for (int v = 0; v < kVariants; ++v) {
      // The second range covers nearly the whole file, so the emphasis comes from the first: it
      // takes about half of the hot picks.
      std::string bad = m.Mutate(base, {{0, 48}, {40, base.size()}});
      CVdxData* set = NewVdxData();
      // The intact file goes into the same set first, so the damaged one is loaded over existing
      // contents.
      ASSERT_EQ(ParseVdxData(Data(kept), kept.size(), set), 1);
      int r = ParseVdxData(Data(bad), bad.size(), set);
      ASSERT_TRUE(r == 0 || r == 1);
      // A failed load keeps the patterns completed before the damage: they must be as
      // safe to walk as those of an accepted file, and the earlier file's pattern stays.
      r ? ++accepted : ++rejected;
      ASSERT_TRUE(GetVdxPattern(set, 999)) << "variant " << v;
      WalkVdx(set);
      // The set belongs to the caller after a failed parse too, so it is released on both
      // outcomes.
      ReleaseVdxData(set);
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, kVariants / 4);
  }
}

// With a device, so that accepted variants also build real page textures.
class CharaDataMutationOnDevice : public tvos_test::D3DTest {};

TEST_F(CharaDataMutationOnDevice, SpriteCutFilesFailCleanly) {
  uint32_t live = LiveTextureCount;
  fixture::BmpParSpec s;
  s.page_count = 3;
  s.cell_size = 16;
  for (uint32_t kind = 0; kind < 6; ++kind) {
    fixture::BmpParImageSpec img;
    img.id = 10 + kind;
    img.kind = kind;
    img.bits = kind == 1 ? 32 : 8;
    // Bytes per pixel must agree with the kind, as they size the chip: 16 * 32 * 4 = 2048 bytes
    // for kind 1, 1024 for kinds 4 and 5, 512 for the rest.
    uint32_t bpp = kind == 1 ? 4 : (kind >= 4 ? 2 : 1);
    img.own_palette.assign(kind == 3 ? 1 : 256, 0x00102030u);
    fixture::BmpParChipSpec c;
    c.page = static_cast<int16_t>(kind % 3);
    c.page_x = static_cast<int16_t>(16 * kind);
    c.w = 16;
    c.h = 32;
    c.pixels.assign(16 * 32 * bpp, static_cast<uint8_t>(kind));
    // Repeats the chip's placement but carries no pixels of its own.
    fixture::BmpParChipSpec shared = c;
    shared.shared = true;
    shared.pixels.clear();
    img.chips = {c, shared};
    s.images.push_back(img);
  }
  const std::string base = fixture::WriteBmpParFile(s);
  fixture::VdxBuilder vb;
  // Images 10, 12 and 15 lie on pages 0, 2 and 2, so in the undamaged file page 1 is not among the
  // pages these frames use.
  vb.Pattern(0).Frame(10).Frame(12).Frame(15);
  CVdxData* data = vb.Build();
  ASSERT_TRUE(data);
  Mutator m(3);
  int built = 0;
  int accepted = 0, rejected = 0;
  for (int v = 0; v < kVariants; ++v) {
    std::string bad = m.Mutate(base, {{8212, 8232}, {8260 + 40, 8260 + 64}, {20260, 20264},
                                      {20272, base.size()}});
    // Zero for variants 0, 4, 8 and so on, otherwise one; parsing and texture building get the
    // same value.
    int keep = v % 4 != 0;
    CBmpParData* set = ParseBmpParData(Data(bad), bad.size(), keep);
    if (!set) {
      ++rejected;
      continue;
    }
    ++accepted;
    // Building may fail for an accepted set. Only the total is checked, so that at least one
    // variant got as far as real textures.
    built += CreateBmpParTextures(set, nullptr, nullptr, keep);
    VdxPageMask* mask = BuildUsedPageMask(set, data);
    ASSERT_TRUE(mask);
    FreeBuffer(mask);
    // GetBmpParImage takes only an id and works on this global, which must be cleared before the
    // set is released or it would dangle.
    CurrentBmpParSet = set;
    for (uint32_t id = 0; id < kBmpParMaxImages; ++id) GetBmpParImage(id);
    CurrentBmpParSet = nullptr;
    ReleaseBmpParData(set);
  }
  ReleaseVdxData(data);
  EXPECT_EQ(LiveTextureCount, live);
  EXPECT_GT(built, 0);
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, kVariants / 4);
}

TEST_F(CharaDataMutationOnDevice, MoskFilesFailCleanly) {
  uint32_t live = LiveTextureCount;
  fixture::MoskSpec s;
  fixture::MoskPartSpec part;
  part.cell = 1;
  for (uint32_t n = 0; n < 5; ++n) {
    part.slot = n * 9;
    s.patterns.push_back({n * 3, "pat", {part, part}});
    // The two parts get different slots in each pattern: 0 and 39 in the first, 36 and 35 in the
    // last, all within the 40 slots walked below.
    s.patterns.back().parts[1].slot = 39 - n;
  }
  s.cells.push_back({1, "cell", 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  fixture::MoskPageSpec page;
  page.number = 2;
  page.name = "pg";
  page.has_pixels = true;
  page.width = 4;
  page.height = 4;
  page.pixels.assign(64, 0x7F);
  s.pages.push_back(page);
  const std::string tagged = fixture::WriteMoskFile(s);
  const std::string old = fixture::WriteOldMoskFile(s);
  struct Form {
    const std::string* base;
    std::vector<std::pair<size_t, size_t>> hot;
    int variants;
  } forms[] = {
      {&tagged, {{0, 40}, {36, tagged.size()}}, kVariants},
      {&old, {{0, 8}, {40, 60}, {4040, 4060}, {40040, old.size()}}, kVariants / 3},
  };
  uint32_t seed = 4;
  for (const Form& f : forms) {
    Mutator m(seed++);
    int accepted = 0, rejected = 0;
    for (int v = 0; v < f.variants; ++v) {
      std::string bad = m.Mutate(*f.base, f.hot);
      // The last argument alternates between 0 and 1, so both settings meet damaged input.
      CMoskData* set = ParseMoskData(Data(bad), bad.size(), v % 2);
      if (!set) {
        ++rejected;
        continue;
      }
      ++accepted;
      uint64_t sum = 0;
      for (uint32_t n = 0; n < set->patterns.count; ++n) {
        for (int k = 0; k < 40; ++k) {
          MoskPart* p = GetMoskPart(set, static_cast<int32_t>(n), k);
          if (p) sum += static_cast<uint64_t>(p->cell);
        }
      }
      for (uint32_t k = 0; k < set->pages.count; ++k) {
        MoskPage* g = GetMoskPage(set, k);
        if (g) sum += g->type + g->name[0];
      }
      for (MoskCell* c : set->cells) {
        if (c) sum += c->name[0];
      }
      (void)sum;
      ReleaseMoskData(set);
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
  }
  EXPECT_EQ(LiveTextureCount, live);
}

TEST(CharaDataMutation, ProjectFilesFailCleanly) {
  tvos_test::ScopedTempDir dir;
  fixture::ProjectSpec spec;
  spec.data_files = {"a.vdx", "b.vdx"};
  spec.bmppar_files = {"s.bmp"};
  spec.mosk_files = {"m.mosk"};
  fixture::VdxBuilder b;
  b.Pattern(1).Frame(1);
  tvos_test::WriteFile(dir.path() / "a.vdx", b.Bytes());
  tvos_test::WriteFile(dir.path() / "b.vdx", b.Bytes(fixture::VdxLayout::kSeparate));
  fixture::BmpParSpec bs;
  tvos_test::WriteFile(dir.path() / "s.bmp", fixture::WriteBmpParFile(bs));
  tvos_test::WriteFile(dir.path() / "m.mosk", fixture::WriteMoskFile({}));
  const std::string base = fixture::WriteProjectFile(spec);
  Mutator m(9);
  int loaded = 0, refused = 0;
  for (int v = 0; v < kVariants / 3; ++v) {
    // With no hot ranges the damage is spread evenly over the project text; the data files it
    // names stay intact.
    tvos_test::WriteFile(dir.path() / "p.txt", m.Mutate(base, {}));
    // Opened by bare name, which therefore has to resolve to the temporary directory just written
    // to.
    VdxProject* project = LoadProjectFile("p.txt");
    if (!project) {
      ++refused;
      continue;
    }
    // All three start null and are released whatever LoadProjectParts returns, so a part loaded
    // before another one failed is not leaked.
    CVdxData* data = nullptr;
    CBmpParData* sprites = nullptr;
    CMoskData* mosk = nullptr;
    // A project that parses but whose parts do not load, for example after damage to a file name,
    // counts as neither loaded nor refused.
    if (LoadProjectParts(project, &data, &sprites, &mosk)) ++loaded;
    ReleaseVdxData(data);
    ReleaseBmpParData(sprites);
    ReleaseMoskData(mosk);
    ReleaseProjectFile(project);
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}
