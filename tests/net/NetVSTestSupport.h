// What the network versus screen tests share: both players' keyboards through the input
// manager and the pads, one frame per call, and the two word files written from lists.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../MenuWindow/MenuTestSupport.h"
#include "net/NetVSSelectTextInfo.h"
#include "net/NetVSWords.h"
#include "net/NetVersus.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"
#include "scenes/GameMode.h"
#include "shell/AppJoystick.h"
#include "shell/InputManager.h"

namespace tvos_test {

enum class Key { kNone, kUp, kDown, kLeft, kRight, kDecide, kCancel };

// A word file in the entry format: each word quoted (a backslash doubled), then the end
// marker.
inline std::string WordFileText(const std::vector<std::string>& words) {
  std::string out = "// test words\r\n";
  std::vector<std::string> entries = words;
  entries.push_back("\\\\END\\\\");  // the end marker, two backslashes each side
  for (const std::string& w : entries) {
    out += '"';
    for (char c : w) {
      if (c == '\\') out += '\\';
      out += c;
    }
    out += "\"\r\n";
  }
  return out;
}

// n words "S<i>" with a few replaced.
inline std::vector<std::string> NumberedWords(const char* prefix, int n,
                                              const std::vector<std::pair<int, std::string>>& replaced = {}) {
  std::vector<std::string> w;
  for (int i = 0; i < n; ++i) w.push_back(prefix + std::to_string(i));
  for (const auto& [i, text] : replaced) w[static_cast<size_t>(i)] = text;
  return w;
}

inline std::vector<std::string> TestSelectWords(const std::vector<std::pair<int, std::string>>& more = {}) {
  std::vector<std::pair<int, std::string>> r = {
      {0, "IP:"}, {1, "TCP:"}, {2, "UDP:"}, {3, "DATE:"}, {4, "PAGE"}, {42, "USERS %d"}};
  r.insert(r.end(), more.begin(), more.end());
  return NumberedWords("S", 81, r);
}

inline void WriteSelectWords(const std::vector<std::string>& words) {
  WriteFile("InformationNet/NetVSSelectWord.ini", WordFileText(words));
  NetVSSelectTextInfo.FreeTextInfoIndex();
}

inline void WriteKillInfoWords(const std::vector<std::string>& words) {
  WriteFile("InformationNet/NetVSKillInfoWord.ini", WordFileText(words));
  NetVSKillInfoTextInfo.FreeTextInfoIndex();
}

// Player 1 on W A S D, C decide, V cancel; player 2 on I J K L, Left decide, Down cancel.
class NetVSScreenTest : public ScriptedKeyboardMenuTest {
 protected:
  void SetUp() override {
    ScriptedKeyboardMenuTest::SetUp();
    saved_mask_ = MenuPlayerMask;
    saved_side_ = LocalPlayerSide;
    saved_mode_ = NetVSMode;
    MenuPlayerMask = 1;
    LocalPlayerSide = 0;
    NetVSMode = NetVSModeFlags{};
    WriteSelectWords(TestSelectWords());
    WriteKillInfoWords(NumberedWords("K", 13));
  }
  void TearDown() override {
    NetVSSelectTextInfo.FreeTextInfoIndex();
    NetVSKillInfoTextInfo.FreeTextInfoIndex();
    MenuPlayerMask = saved_mask_;
    LocalPlayerSide = saved_side_;
    NetVSMode = saved_mode_;
    ScriptedKeyboardMenuTest::TearDown();
  }

  // One frame: the keys held this frame (a fresh press when up the frame before), the
  // pads read, then the step.
  void Frame(const std::function<void()>& step, Key p1 = Key::kNone, Key p2 = Key::kNone) {
    script_->keys.fill(0);
    static constexpr uint8_t kPad1[] = {0, plat::kKeyW, plat::kKeyS, plat::kKeyA, plat::kKeyD, plat::kKeyC, plat::kKeyV};
    static constexpr uint8_t kPad2[] = {0, plat::kKeyI, plat::kKeyK, plat::kKeyJ, plat::kKeyL, plat::kKeyLeft,
                                        plat::kKeyDown};
    if (p1 != Key::kNone) script_->SetKey(kPad1[static_cast<int>(p1)], true);
    if (p2 != Key::kNone) script_->SetKey(kPad2[static_cast<int>(p2)], true);
    manager_.Poll();
    PollPads();
    UpdateKeyStates();
    step();
  }
  void Frames(const std::function<void()>& step, int n) {
    for (int i = 0; i < n; ++i) Frame(step);
  }
  // A press and a release.
  void Tap(const std::function<void()>& step, Key p1, Key p2 = Key::kNone) {
    Frame(step, p1, p2);
    Frame(step);
  }

  uint32_t saved_mask_ = 0;
  uint8_t saved_side_ = 0;
  NetVSModeFlags saved_mode_;
};

}  // namespace tvos_test
