// Whole frames of the two menu frameworks over a test card, compared with reviewed golden
// pictures: a window menu with its help window and blurred backdrop, and a return-code
// message box. --update-golden (or TVOS_UPDATE_GOLDEN=1) writes them instead.
#include <gtest/gtest.h>

#include <string>

#include "MenuGoldenSupport.h"
#include "MenuWindow/InformationWindow.h"
#include "MenuWindow/MenuMessage.h"
#include "MenuWindow/PauseMenuDefault.h"

namespace {

class MenuGolden : public tvos_test::MenuGoldenTest {
 protected:
  // Colour bars, a grey ramp and a label, in the low buckets a scene would use.
  static void QueueTestCard() {
    const uint32_t bars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                             0xFFC000C0, 0xFFC00000, 0xFF0000C0, 0xFF202020};
    for (int i = 0; i < 8; ++i) {
      const uint32_t c = bars[i];
      GrpDrawColorRect(nullptr, i * 80, 0, 80, 320, c, c, c, c, 20);
    }
    GrpDrawColorRect(nullptr, 0, 320, 640, 160, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 20);
    for (int x = 0; x < 640; x += 40) GrpDrawColorRect(nullptr, x, 0, 1, 480, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 21);
    DrawSysFontText(1, 320, "TEST CARD 640 x 480", 24, 24, 255, 255, 24, 0);
  }
};

// A pause-style window: title, three rows (the cursor on a select row on its middle
// value, so both arrows show), the highlight settled, the help window under the rows.
TEST_F(MenuGolden, WindowMenuWithHelpAndBlur) {
  tvos_test::WriteFile("Information/Golden.ini",
                       "[Font]\r\nHeight = 22\r\n[Information]\r\n"
                       "Difficulty = How strong the computer plays.\r\n"
                       "Difficulty_1 = Normal: for most players.\r\n");
  CPauseMenu_Default menu;
  menu.player = 0;
  MakePauseMenuTitle(&menu);
  auto* page = new CGameMenuSet("PAUSE", &menu);
  page->AddElement(new CPauseMenu_NormalElement("CONTINUE", "Continue"));
  auto* difficulty = new CPauseMenu_SelectElement("DIFFICULTY", "Difficulty", 140);
  difficulty->AddValue(new GameMenuValue{"EASY", "EASY", 0});
  difficulty->AddValue(new GameMenuValue{"NORMAL", "NORMAL", 1});
  difficulty->AddValue(new GameMenuValue{"HARD", "HARD", 2});
  difficulty->SetValueIndex(1);
  page->AddElement(difficulty);
  page->AddElement(new CPauseMenu_ExitElement("EXIT", "Exit"));
  page->cursor = 1;
  menu.AddSet(page);

  CInformationWindow help;
  LoadInformationWindowIni(&help, ".\\Information\\Golden.ini");
  help.centre_y = 410;
  help.height = 72;
  help.horizontal_scale = 0.7f;
  help.vertical_scale = 0.9f;
  help.draw_layer = 760;  // over the menu's blur, so that it stays sharp
  for (int frame = 0; frame < 40; ++frame) {
    menu.Input(0, 0);
    GetMenuHelpKeys(nullptr, &help.first_key, &help.second_key, &menu);
    UpdateInformationWindow(&help);
  }
  ASSERT_EQ(menu.fade_state, kMenuFadeOpen);
  EXPECT_EQ(help.second_key, "Difficulty_1");
  ASSERT_EQ(help.second_line.ready, 1);
  QueueTestCard();
  menu.Draw();
  DrawInformationWindow(&help);
  Compare(RenderQueued(), "MenuWindow", "window-menu.png");
}

// A return-code box: caption, message, the error line and the enabled button, over the
// dimmed test card.
TEST_F(MenuGolden, ReturnCodeMessageBox) {
  std::string words;
  for (int i = 0; i < 28; ++i) words += i == 19 ? "\"RETURN TO THE MENU\"\r\n" : "\"-\"\r\n";
  tvos_test::WriteFile("InformationNet/NetVSSelectWord.ini", words + "\"\\\\\\\\END\\\\\\\\\"\r\n");
  CMenuManageMessageReturnCode box;
  box.StartWithError("NETWORK ERROR", "The connection to the other player was lost.", 0x00020001, 0x0000FFF0, 0);
  box.OpenAt(kMessageButtonLine);
  for (int frame = 0; frame < 20; ++frame) box.Update();
  box.EnableButton(1);
  for (int frame = 0; frame < 40; ++frame) box.Update();
  ASSERT_EQ(box.state, kMenuOpen);
  ASSERT_EQ(box.frame.dim_max, 168);
  QueueTestCard();
  box.Draw(kWindowMenuLayer);
  Compare(RenderQueued(), "MenuWindow", "message-box.png");
}

}  // namespace
