// The battle state walk: every field counts in the hash, survives a save and restore and is
// named when two states differ; every byte of every record is a listed field or padding.
#include "battle/BattleState.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/BattleFixture.h"

namespace {

// Visits the first element of every array and the last of the short ones: enough to see
// each field of each record, in every pool, without touching all thousand effect records.
template <class D>
class SampleWalker : public BattleStateWalker<D> {
 public:
  bool WantElement(size_t i, size_t n) const { return i == 0 || (i + 1 == n && n <= 16); }
};

// The leaves of the sample in walk order, and which of them are links or data pointers.
class LeafLister : public SampleWalker<LeafLister> {
 public:
  template <class T>
  void Value(T&) {
    Add(false);
  }
  template <class P>
  void Link(P*&, int32_t, P* (*)(int32_t)) {
    Add(true);
  }
  template <class P>
  void Data(P*&) {
    Add(true);
  }
  std::vector<std::string> paths;
  std::vector<bool> pointer;

 private:
  void Add(bool is_pointer) {
    paths.push_back(Path());
    pointer.push_back(is_pointer);
  }
};

alignas(16) unsigned char DummyData[16];

// Changes the leaf with ordinal `target` of the sample, remembers its path and can put the
// old value back.
class LeafChanger : public SampleWalker<LeafChanger> {
 public:
  explicit LeafChanger(int target) : target_(target) {}
  template <class T>
  void Value(T& field) {
    if (!Hit()) return;
    // The lowest bit of the value's bytes: a new bit pattern for integers and floats alike.
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &field, sizeof(T));
    bytes[0] ^= 1;
    std::memcpy(&field, bytes, sizeof(T));
    undo_ = [&field, bytes]() mutable {
      bytes[0] ^= 1;
      std::memcpy(&field, bytes, sizeof(T));
    };
  }
  template <class P>
  void Link(P*& field, int32_t index, P* (*from_index)(int32_t)) {
    if (!Hit()) return;
    P* old = field;
    field = from_index(index == 0 ? 1 : 0);
    undo_ = [&field, old] { field = old; };
  }
  template <class P>
  void Data(P*& field) {
    if (!Hit()) return;
    P* old = field;
    field = field ? nullptr : reinterpret_cast<P*>(DummyData);
    undo_ = [&field, old] { field = old; };
  }
  void Undo() {
    if (undo_) undo_();
  }
  std::string path;

 private:
  bool Hit() {
    if (seen_++ != target_) return false;
    path = Path();
    return true;
  }
  int target_;
  int seen_ = 0;
  std::function<void()> undo_;
};

class BattleStateTest : public fixture::BattleFixture {};

TEST_F(BattleStateTest, EveryFieldCountsAndIsNamed) {
  PlaceCharacters();
  // Links in use, so that a changed link is a change of pool number.
  Chara(0).last_contact = &Chara(1);
  BattleEffects[0].in_use = 1;
  BattleEffects[0].object.owner = &Chara(1);
  const BattleSnapshot start = SaveBattleState();
  const uint64_t start_hash = HashBattleState();
  LeafLister leaves;
  VisitBattleState(leaves);
  ASSERT_FALSE(leaves.paths.empty());
  // Every global, every link and data pointer, and every tenth other field of the records
  // (the byte check below sees that the records list all their fields); every eighth of
  // these also goes through a restore of both states.
  int tried = 0;
  for (size_t k = 0; k < leaves.paths.size(); ++k) {
    const bool global = leaves.paths[k].find('.') == std::string::npos;
    if (!global && !leaves.pointer[k] && k % 10 != 0) continue;
    LeafChanger changer(static_cast<int>(k));
    VisitBattleState(changer);
    SCOPED_TRACE(changer.path);
    ASSERT_EQ(changer.path, leaves.paths[k]);
    const uint64_t changed_hash = HashBattleState();
    EXPECT_NE(changed_hash, start_hash);
    const BattleSnapshot changed = SaveBattleState();
    EXPECT_EQ(FirstStateDifference(start, changed), changer.path);
    if (tried++ % 8 == 0) {
      ASSERT_TRUE(RestoreBattleState(start));
      EXPECT_EQ(HashBattleState(), start_hash);
      ASSERT_TRUE(RestoreBattleState(changed));
      EXPECT_EQ(HashBattleState(), changed_hash);
    }
    changer.Undo();
  }
  EXPECT_EQ(HashBattleState(), start_hash);
}

TEST_F(BattleStateTest, LinksComeBackAsTheSameObjects) {
  PlaceCharacters();
  BattleEffects[4].in_use = 1;
  BattleEffects[4].object.parent = &Chara(2);
  BattleEffects[4].object.owner = &Chara(2);
  Chara(1).held_object = &BattleEffects[4].object;
  Chara(3).received_attackers[7] = &BattleEffects[4].object;
  CharaPriorityOrder = {&BattleCharas[3], &BattleCharas[0], nullptr, &BattleCharas[1]};
  const BattleSnapshot saved = SaveBattleState();
  const uint64_t hash = HashBattleState();
  fixture::ResetBattleStateToStart();
  EXPECT_NE(HashBattleState(), hash);
  ASSERT_TRUE(RestoreBattleState(saved));
  EXPECT_EQ(HashBattleState(), hash);
  EXPECT_EQ(Chara(1).held_object, &BattleEffects[4].object);
  EXPECT_EQ(BattleEffects[4].object.parent, &Chara(2));
  EXPECT_EQ(Chara(3).received_attackers[7], &BattleEffects[4].object);
  EXPECT_EQ(Chara(0).teammate, &Chara(2));
  EXPECT_EQ(Chara(0).chara_record, &BattleCharas[0]);
  EXPECT_EQ(Chara(0).data_set, &CharaDataSets[0]);
  EXPECT_EQ(CharaPriorityOrder[0], &BattleCharas[3]);
  EXPECT_EQ(CharaPriorityOrder[2], nullptr);
}

TEST_F(BattleStateTest, ALinkOutsideThePoolsCountsAsNone) {
  BattleObject stray;
  EXPECT_EQ(ObjectLinkIndex(&stray), -1);
  EXPECT_EQ(ObjectLinkIndex(nullptr), -1);
  EXPECT_EQ(ObjectLinkIndex(&BattleCharas[3].object), 3);
  EXPECT_EQ(ObjectLinkIndex(&BattleEffects[0].object), kObjectLinkEffectBase);
  EXPECT_EQ(ObjectLinkIndex(&BattleEffects[999].object), kObjectLinkEffectBase + 999);
  EXPECT_EQ(ObjectFromLinkIndex(-1), nullptr);
  EXPECT_EQ(ObjectFromLinkIndex(kObjectLinkEffectBase + kBattleEffectCount), nullptr);
  EXPECT_EQ(CharaLinkIndex(reinterpret_cast<const BattleChara*>(&BattleEffects[0])), -1);
}

TEST_F(BattleStateTest, ASnapshotOfAnotherSizeIsRefused) {
  PlaceCharacters();
  BattleSnapshot saved = SaveBattleState();
  const uint64_t hash = HashBattleState();
  for (size_t cut : {size_t{0}, size_t{1}, saved.size() / 2}) {
    BattleSnapshot shorter(saved.begin(), saved.end() - static_cast<std::ptrdiff_t>(cut + 1));
    EXPECT_FALSE(RestoreBattleState(shorter));
    EXPECT_EQ(HashBattleState(), hash) << "nothing changed";
  }
  saved.push_back(0);
  EXPECT_FALSE(RestoreBattleState(saved));
  EXPECT_EQ(FirstStateDifference(saved, SaveBattleState()), "snapshot size");
}

TEST_F(BattleStateTest, EqualStatesHaveNoDifference) {
  PlaceCharacters();
  EXPECT_EQ(FirstStateDifference(SaveBattleState(), SaveBattleState()), "");
}

TEST_F(BattleStateTest, TheSameInputGivesTheSameBattle) {
  auto run = [this](uint32_t buttons) {
    fixture::ResetBattleStateToStart();
    PlaceCharacters();
    fixture::InputScript script(30);
    for (size_t f = 0; f < script.size(); ++f) {
      script[f][0] = {static_cast<uint8_t>(f % 10), buttons};
      script[f][1] = {6, static_cast<uint32_t>(f & 1)};
    }
    Run(script);
    return SaveBattleState();
  };
  const BattleSnapshot a = run(0x1001);
  const BattleSnapshot b = run(0x1001);
  EXPECT_EQ(FirstStateDifference(a, b), "");
  const BattleSnapshot c = run(0x2002);
  EXPECT_EQ(FirstStateDifference(a, c), "BattleCharas[0].object.buttons");
}

// ---- every byte of a record is a listed field or padding ----

class ByteCoverage : public BattleStateWalker<ByteCoverage> {
 public:
  ByteCoverage(const void* base, size_t size) : base_(static_cast<const uint8_t*>(base)) {
    covered.assign(size, 0);
    align.assign(size, 1);
  }
  template <class T>
  void BeginRecord(T& record) {
    size_t at = static_cast<size_t>(reinterpret_cast<const uint8_t*>(&record) - base_);
    if (at < align.size()) align[at] = std::max(align[at], alignof(T));
  }
  template <class T>
  void Value(T& field) {
    Mark(&field, sizeof(T), alignof(T));
  }
  template <class P>
  void Link(P*& field, int32_t, P* (*)(int32_t)) {
    Mark(&field, sizeof field, alignof(P*));
  }
  template <class P>
  void Data(P*& field) {
    Mark(&field, sizeof field, alignof(P*));
  }
  // The first byte that is neither a field nor padding in front of an aligned field or at
  // the end of the record; -1 when there is none.
  int32_t FirstUnlisted(size_t record_align) const {
    size_t i = 0;
    while (i < covered.size()) {
      if (covered[i] > 1) return static_cast<int32_t>(i);  // listed twice
      if (covered[i] == 1) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < covered.size() && covered[end] == 0) ++end;
      size_t gap = end - i;
      size_t next_align = end < covered.size() ? align[end] : record_align;
      if (gap >= next_align || end % next_align != 0) return static_cast<int32_t>(i);
      i = end;
    }
    return -1;
  }
  std::vector<uint8_t> covered;
  std::vector<size_t> align;

 private:
  void Mark(const void* p, size_t size, size_t a) {
    size_t at = static_cast<size_t>(static_cast<const uint8_t*>(p) - base_);
    ASSERT_LE(at + size, covered.size()) << Path();
    align[at] = std::max(align[at], a);
    for (size_t k = 0; k < size; ++k) ++covered[at + k];
  }
  const uint8_t* base_;
};

template <class T>
void ExpectEveryByteListed(const char* name) {
  static T record{};
  ByteCoverage coverage(&record, sizeof record);
  VisitFields(coverage, record);
  EXPECT_EQ(coverage.FirstUnlisted(alignof(T)), -1) << name << " has bytes that no field names";
}

TEST(BattleRecordFields, EveryByteIsAListedFieldOrPadding) {
  ExpectEveryByteListed<BattleObject>("BattleObject");
  ExpectEveryByteListed<BattleChara>("BattleChara");
  ExpectEveryByteListed<BattleEffect>("BattleEffect");
  ExpectEveryByteListed<BattleTeam>("BattleTeam");
  ExpectEveryByteListed<PlayerTimerBlock>("PlayerTimerBlock");
  ExpectEveryByteListed<PlayerSetupRecord>("PlayerSetupRecord");
  ExpectEveryByteListed<BattleRules>("BattleRules");
  ExpectEveryByteListed<SideProgressRecord>("SideProgressRecord");
  ExpectEveryByteListed<SideWinRecord>("SideWinRecord");
  ExpectEveryByteListed<TrainingSettingsRecord>("TrainingSettingsRecord");
  ExpectEveryByteListed<RandomStreams>("RandomStreams");
  ExpectEveryByteListed<FrontObjectFadeRecord>("FrontObjectFadeRecord");
  ExpectEveryByteListed<ScreenEffectSource>("ScreenEffectSource");
  ExpectEveryByteListed<BossStageDisplayRecord>("BossStageDisplayRecord");
}

template <class R, class... F>
int32_t FirstUnlistedByte(R& record, F&... listed) {
  ByteCoverage coverage(&record, sizeof record);
  (coverage("field", listed), ...);
  return coverage.FirstUnlisted(alignof(R));
}

TEST(BattleRecordFields, TheByteCheckTellsAForgottenFieldFromPadding) {
  struct Words {
    uint32_t a = 0, forgotten = 0, b = 0;
  } words;
  EXPECT_EQ(FirstUnlistedByte(words, words.a, words.b), 4);
  struct Bytes {
    uint8_t a = 0, b = 0, forgotten = 0;
  } bytes;
  EXPECT_EQ(FirstUnlistedByte(bytes, bytes.a, bytes.b), 2);
  struct Padded {
    uint8_t a = 0;
    uint32_t b = 0;
  } padded;
  EXPECT_EQ(FirstUnlistedByte(padded, padded.a, padded.b), -1);
  struct Twice {
    uint32_t a = 0;
  } twice;
  EXPECT_EQ(FirstUnlistedByte(twice, twice.a, twice.a), 0);
}

}  // namespace
