// The scripted windows answer in script order and fall back to the defaults.
#include "platform/setupui/ScriptedSetupUi.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptedSetupUi, AnswersInScriptOrderThenDefaults) {
  plat::ScriptedSetupUi ui("box cancel  # first question\nbrowse /opt/x\ndialog 7 check 3 1 click 9\n");
  EXPECT_EQ(ui.ShowBox("q", "c", plat::SetupBoxButtons::kOkCancel, true), plat::SetupBoxResult::kCancel);
  EXPECT_EQ(ui.ShowBox("q", "c", plat::SetupBoxButtons::kOkCancel, true), plat::SetupBoxResult::kOk);
  std::string picked;
  EXPECT_TRUE(ui.BrowseFolder("t", "/", picked));
  EXPECT_EQ(picked, "/opt/x");
  EXPECT_FALSE(ui.BrowseFolder("t", "/", picked));

  plat::DialogTemplate t;
  t.id = 7;
  std::vector<int> seen;
  bool checked = false;
  int r = ui.RunModalDialog(t, [&](plat::SetupDialog& d, int id) {
    seen.push_back(id);
    if (id == 9) {
      checked = d.GetCheck(3);
      d.End(4);
    }
  });
  EXPECT_EQ(r, 4);
  EXPECT_TRUE(checked);
  EXPECT_EQ(seen, (std::vector<int>{0, 9}));
  // Without a line the default button is pressed; a dialog left open closes with 2.
  seen.clear();
  EXPECT_EQ(ui.RunModalDialog(t, [&](plat::SetupDialog&, int id) { seen.push_back(id); }), 2);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

}  // namespace
