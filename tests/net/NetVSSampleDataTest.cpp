// The sample data's network versus files as the game reads them: both word tables whole,
// a count line that takes its number, and a help text for every item id of the menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MenuWindow/InformationWindow.h"
#include "NetVSTestSupport.h"
#include "net/NetVSMenus.h"

namespace {

// Builds the sample network versus files with the project's own script, then reads them through
// the game's loaders and checks that no word or help text the menus need is absent. The word
// tables are shared globals, so they are emptied before a test, to force a fresh load, and again
// after it.
class NetVSSampleData : public tvos_test::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    const std::string command = std::string("bash '") + TVOS_SOURCE_DIR + "/tools/sample/60-netvs.sh' . . >/dev/null 2>&1";
    // A failed script skips the test instead of failing it; TearDown still runs after a skip.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the sample step did not run (ffmpeg missing?)";
    NetVSSelectTextInfo.FreeTextInfoIndex();
    NetVSKillInfoTextInfo.FreeTextInfoIndex();
  }
  void TearDown() override {
    // Keeps the sample words from staying loaded for tests that expect other tables.
    NetVSSelectTextInfo.FreeTextInfoIndex();
    NetVSKillInfoTextInfo.FreeTextInfoIndex();
    MenuTest::TearDown();
  }
};

TEST_F(NetVSSampleData, WordTablesAreWholeAndTheCountLineTakesItsNumber) {
  ASSERT_TRUE(NetVSSelectTextInfo.LoadTextInfoIndex());
  EXPECT_EQ(NetVSSelectTextInfo.EntryCount(), 81u);
  ASSERT_TRUE(NetVSKillInfoTextInfo.LoadTextInfoIndex());
  EXPECT_EQ(NetVSKillInfoTextInfo.EntryCount(), 13u);
  const std::string count_word = SelectWord(kWordUserCount);
  // The text must change and also contain the number, so a line without a place for it fails.
  EXPECT_NE(FormatCountWord(count_word, 12345), count_word);
  EXPECT_NE(FormatCountWord(count_word, 12345).find("12345"), std::string::npos);
  // Spot checks over the table; 80 is the last index of its 81 entries.
  for (uint32_t w : {19u, 23u, 27u, 31u, 38u, 64u, 69u, 74u, 80u}) EXPECT_FALSE(SelectWord(w).empty()) << w;
  for (uint32_t w = 0; w < 13; ++w) EXPECT_FALSE(KillInfoWord(w).empty()) << w;
  // The host's five address lines: a heading with no value, then four value prefixes.
  EXPECT_EQ(SelectWord(5).find(':'), std::string::npos) << SelectWord(5);
  for (uint32_t w = 6; w <= 9; ++w) EXPECT_NE(SelectWord(w).find(": "), std::string::npos) << w;
  EXPECT_TRUE(std::filesystem::exists("grp/net_vs_select/net_vs_BG.png"));
}

TEST_F(NetVSSampleData, EveryMenuItemIdHasAHelpText) {
  CInformationWindow help;
  LoadInformationWindowIni(&help, ".\\InformationNet\\NetVSSelect.ini");
  // Stops here if no table was loaded, as each lookup below would then fail for the same reason.
  ASSERT_FALSE(help.table.empty());
  CNetVSSelectRootMenu root;
  CNetVSSelectP2PMenu p2p;
  CNetVSSelectP2PHostMenu host;
  CNetVSSelectP2PClientDirectMenu direct;
  CNetVSSelectP2PClientClipBoardMenu clipboard;
  CNetVSSelectP2PClientHistoryMenu history;
  CNetVSSelectMatchingMenu matching;
  CNetVSSelectMatchingHostMenu matching_host;
  CNetVSSelectMatchingClientMenu matching_client;
  int ids = 0;
  // The list type is spelled out because the nine pointers have different types and no common one
  // could be deduced.
  for (CNetVSSelectMenuBase* m : std::initializer_list<CNetVSSelectMenuBase*>{
           &root, &p2p, &host, &direct, &clipboard, &history, &matching, &matching_host, &matching_client}) {
    for (CMenuItemBase* item : m->items) {
      const char* key = item->GetHelpKey();
      // An item may have no help key; such items are passed over and not counted.
      if (!key) continue;
      ++ids;
      const std::string* text = LookupInformationText(&help, key);
      EXPECT_TRUE(text && !text->empty()) << key;
    }
  }
  // Without this the test would pass even if no item had a key.
  EXPECT_GT(ids, 0);
}

}  // namespace
