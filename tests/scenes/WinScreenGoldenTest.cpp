// The win screen drawn whole at points of its timeline and compared with reviewed golden
// pictures (--update-golden writes them): the title card, the light, the flash column, the
// winner's picture sliding in, the quote band, and a quote half revealed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../MenuWindow/MenuGoldenSupport.h"
#include "media/FontFile.h"
#include "PictureCards.h"
#include "scenes/WinQuote.h"
#include "scenes/WinScreen.h"
#include "shell/RandomStreams.h"

namespace {

using tvos_test::WriteCard;

class WinScreenGolden : public tvos_test::MenuGoldenTest {
 protected:
  void SetUp() override {
    MenuGoldenTest::SetUp();
    if (IsSkipped()) return;
    saved_streams_ = g_RandomStreams;
    LoadGlyphFonts();
    const std::string k = "grp/win_KV/";
    WriteCard(k + "win_font00", 216, 192, 0xFFC08020);
    WriteCard(k + "win_font01", 512, 240, 0xFF2080C0);
    WriteCard(k + "win_light00", 256, 256, 0x80FFFFE0);
    WriteCard(k + "win_player00", 128, 128, 0xFF404040);
    WriteCard(k + "win_spell00", 512, 128, 0x8060A060);
    WriteCard(k + "win_wave00", 512, 256, 0x40A0A0FF);
    WriteCard(k + "win_win01", 1024, 128, 0xFF603080);
    WriteCard(k + "win_win02", 512, 8, 0xFFE0E0E0);
    WriteCard(k + "win_chara/win_chara_0300", 320, 480, 0xFF8090A0);
    WriteCard(k + "win_chara_red/win_charaR_0300", 320, 480, 0xFF802020);
    WriteCard(k + "win_name/win_name03", 256, 32, 0xFF205050);
    WriteCard("grp/FontEx00", 128, 96, 0xFFFFC000);
  }
  void TearDown() override {
    ReleaseWinQuoteTextures();
    ReleaseWinGraphics();
    ReleaseWinTarget();
    ReleaseGlyphFonts();
    g_RandomStreams = saved_streams_;
    MenuGoldenTest::TearDown();
  }
  void RunTo(int frames) {
    RandSeedStream(1, 44);
    WinScreen = WinScreenState{};
    WinScreen.winner_chara = 3;
    LoadWinGraphics(0);
    for (int i = 0; i < frames; ++i) {
      StepWinScreen();
      if (i + 1 < frames) {
        DrawWinScreen();
        GrpResetQueue(nullptr);
        ClearEffectInstances();
      }
    }
  }
  static void Backdrop() { GrpDrawColorRect(nullptr, 0, 0, 640, 480, 0xFF304050, 0xFF304050, 0xFF101820, 0xFF101820, 1); }
  RandomStreams saved_streams_;
};

TEST_F(WinScreenGolden, AlongItsTimeline) {
  for (const auto& [frames, name] : {std::pair{36, "win-0.6s.png"}, std::pair{108, "win-1.8s.png"}}) {
    SCOPED_TRACE(name);
    RunTo(frames);
    Backdrop();
    DrawWinScreen();
    Compare(RenderQueued(), "scenes", name);
  }
}

TEST_F(WinScreenGolden, QuoteHalfShown) {
  WinQuoteRecord quote;
  std::snprintf(quote.text, sizeof quote.text, "%s", "\x82\x76\x82\x68\x82\x6D\x81\xA1\x82\xA0\x82\xA2\x82\xA4");
  MakeWinQuoteTextures(quote);
  RunTo(180);
  WinScreen.reveal = 6;  // three of the six characters begun
  Backdrop();
  DrawWinScreen();
  EXPECT_EQ(DrawWinQuoteText(quote), 0);
  Compare(RenderQueued(), "scenes", "win-quote-half.png");
  WinScreen.reveal = 200;
  EXPECT_EQ(DrawWinQuoteText(quote), 1);
  GrpResetQueue(nullptr);
}

// A quote with readings over two of its characters on both lines: the readings are drawn
// above their characters while the text shows, and they count no column of their own.
TEST_F(WinScreenGolden, QuoteWithReadings) {
  WinQuoteRecord quote;
  std::snprintf(quote.text, sizeof quote.text, "%s",
                "\x82\x76<\x82\xA0\x82\xA2>\x82\x68\x82\x6D\x81\xA1\x82\xA0\x82\xA2<\x82\xA4>\x82\xA4");
  MakeWinQuoteTextures(quote);
  RunTo(180);
  WinScreen.reveal = 10;  // the first line and two characters of the second begun
  Backdrop();
  DrawWinScreen();
  EXPECT_EQ(DrawWinQuoteText(quote), 0);
  Compare(RenderQueued(), "scenes", "win-quote-readings.png");
  WinScreen.reveal = 12;  // seven units: three characters, the break and three more
  EXPECT_EQ(DrawWinQuoteText(quote), 1) << "a reading is no character of its own";
  GrpResetQueue(nullptr);
}

}  // namespace
