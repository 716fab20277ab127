// The training settings record: its defaults, which every start of the program begins with.
#include "training/BattleMenuHooks.h"

#include <gtest/gtest.h>

#include "battle/BattleState.h"

namespace {

// Every word of the record, in its order, for a table check.
class WordList : public BattleStateWalker<WordList> {
 public:
  template <class T>
  void Value(T& field) {
    words.push_back({Path(), static_cast<uint32_t>(field)});
  }
  template <class P>
  void Link(P*&, int32_t, P* (*)(int32_t)) {}
  template <class P>
  void Data(P*&) {}
  std::vector<std::pair<std::string, uint32_t>> words;
};

TEST(TrainingSettings, DefaultsAreZeroButCriticalHitOff) {
  TrainingSettings.LIFE = 3;
  TrainingSettings.CRITICAL_HIT = 0;
  TrainingSettingsRecord& r = InitTrainingSettings();
  EXPECT_EQ(&r, &TrainingSettings);
  WordList list;
  VisitFields(list, r);
  ASSERT_EQ(list.words.size(), 17u);
  for (const auto& [name, value] : list.words) {
    EXPECT_EQ(value, name == "CRITICAL_HIT" ? 1u : 0u) << name;
  }
  EXPECT_EQ(list.words[13].first, "CRITICAL_HIT") << "the fourteenth word";
}

}  // namespace
