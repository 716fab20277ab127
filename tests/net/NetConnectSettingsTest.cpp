// The network settings file: its exact text, the loader's rules and fall-backs, the
// history list, the port and key-setting conversions and the clipboard address grammar.
#include "net/NetConnectSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "lib/Clipboard.h"
#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;
using tvos_test::WriteFile;

// The path is relative to the working directory, so callers create their ScopedTempDir before
// writing.
void WriteSettings(const std::string& text) { WriteFile("System/NetConnect.dat", text); }

TEST(NetConnectSettings, SaveWritesTheExactText) {
  ScopedTempDir dir;
  // With no file present the load returns 0 but still fills the record with defaults, which is
  // where the 46318 ports in the expected text come from. It also has to come first, because a
  // save before any load writes nothing.
  EXPECT_EQ(LoadNetConnectSettings(), 0);
  NetConnectSettings.UseServerTCPPort = 1024;
  NetConnectSettings.UseClientUDPPort = 49151;
  NetConnectSettings.KeyDelay = 3;
  NetConnectSettings.SendKeySize = 2;
  SetConnectIPText("192.168.1.10");
  NetHistoryEntry& e = NetConnectSettings.History.entries[0];
  std::strcpy(e.address, "192.168.001.010");
  // Date and time are decimal-looking numbers that the file holds as eight hexadecimal digits:
  // 20110622 is 0132DD1E and 123455 is 0001E23F.
  e.date = 20110622;
  e.time = 123455;
  // The entry was put straight into the array, bypassing AddNetHistory, so the count has to be
  // brought up to date here.
  CountNetHistory();
  ASSERT_EQ(SaveNetConnectSettings(), 1);
  std::string want =
      "Version 1\r\nUseServerTCPPort 1024\r\nUseServerUDPPort 46318\r\nUseClientTCPPort 46318\r\n"
      "UseClientUDPPort 49151\r\nUseMatchingVSTCPPort 46318\r\nUseMatchingVSUDPPort 46318\r\n"
      "KeyDelay 3\r\nSendKeySize 2\r\nConnectIP \"192.168.001.010\"\r\nHistory\r\n"
      "192.168.001.010:46318,46318-0132DD1E,0001E23F\r\n";
  // Unused slots are written as well, so the history block has ten lines however few hosts it
  // holds.
  for (int i = 1; i < 10; ++i) want += "000.000.000.000:46318,46318-00000000,00000000\r\n";
  EXPECT_EQ(ReadFile("System/NetConnect.dat"), want);

  // And it reads back to the same record.
  ASSERT_EQ(LoadNetConnectSettings(), 1);
  EXPECT_EQ(NetConnectSettings.UseServerTCPPort, 1024);
  EXPECT_EQ(NetConnectSettings.KeyDelay, 3);
  EXPECT_EQ(NetConnectSettings.SendKeySize, 2);
  EXPECT_STREQ(NetConnectSettings.ConnectIP, "192.168.001.010");
  EXPECT_EQ(NetConnectSettings.History.count, 1u);
  EXPECT_EQ(NetConnectSettings.History.entries[0].time, 123455u);
}

TEST(NetConnectSettings, NothingIsWrittenBeforeTheFirstLoad) {
  ScopedTempDir dir;
  // The record is global and an earlier test in the same process may have loaded it, so the
  // unloaded state is set by hand. The save then still returns 1, and only the absent file shows
  // that it was skipped.
  NetConnectSettings.Version = 0;
  EXPECT_EQ(SaveNetConnectSettings(), 1);
  EXPECT_FALSE(std::filesystem::exists("System/NetConnect.dat"));
}

TEST(NetConnectSettings, LoaderRules) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void()> check;
  };
  // The checks read the global record through this reference, so each one sees the result of the
  // load made just before it.
  const NetConnectSettingsRecord& s = NetConnectSettings;
  // A batch size above the delay is refused as a pair: 2 with 3 puts both back to 1, while 3 with
  // 3 is kept. Keys that a case leaves out are back at their defaults, since values from the
  // previous case do not survive a load.
  std::vector<Case> cases = {
      {"delay 0 with batch 2", "KeyDelay 0\nSendKeySize 2\n",
       [&] { EXPECT_EQ(s.KeyDelay, 1); EXPECT_EQ(s.SendKeySize, 1); }},
      {"batch above delay", "KeyDelay 2\nSendKeySize 3\n",
       [&] { EXPECT_EQ(s.KeyDelay, 1); EXPECT_EQ(s.SendKeySize, 1); }},
      {"delay 3 batch 3", "KeyDelay 3\nSendKeySize 3\n",
       [&] { EXPECT_EQ(s.KeyDelay, 3); EXPECT_EQ(s.SendKeySize, 3); }},
      {"delay 19", "KeyDelay 19\n", [&] { EXPECT_EQ(s.KeyDelay, 1); }},
      {"port 80", "UseServerTCPPort 80\nUseClientTCPPort 49152\nUseServerUDPPort 2000\n",
       [&] {
         // 80 and 49152 lie just outside the accepted 1024 to 49151. Each port falls back on its
         // own, so the valid 2000 is kept beside them.
         EXPECT_EQ(s.UseServerTCPPort, 46318);
         EXPECT_EQ(s.UseClientTCPPort, 46318);
         EXPECT_EQ(s.UseServerUDPPort, 2000);
       }},
      // Ports and key settings are decimal: another notation is no value.
      {"hexadecimal and binary", "UseServerTCPPort 0x1000\nUseClientUDPPort 0b10000000000\nKeyDelay 0x4\n",
       [&] {
         // Read as numbers these would be 4096, 1024 and 4, all in range, so the defaults prove
         // that the notation itself is refused.
         EXPECT_EQ(s.UseServerTCPPort, 46318);
         EXPECT_EQ(s.UseClientUDPPort, 46318);
         EXPECT_EQ(s.KeyDelay, 1);
       }},
      {"signed decimal", "UseServerTCPPort +2048\nUseServerUDPPort -2048\n",
       [&] {
         EXPECT_EQ(s.UseServerTCPPort, 2048);
         EXPECT_EQ(s.UseServerUDPPort, 46318);
       }},
      {"address unpadded", "ConnectIP \"10.0.0.1\"\n", [&] { EXPECT_STREQ(s.ConnectIP, "010.000.000.001"); }},
      {"address unquoted", "ConnectIP 10.0.0.2\n", [&] { EXPECT_STREQ(s.ConnectIP, "010.000.000.002"); }},
      {"address invalid", "ConnectIP \"300.1.1.1\"\n", [&] { EXPECT_STREQ(s.ConnectIP, "000.000.000.000"); }},
      {"comments and unknown keys", "// note\nVersion 7 Colour 3 /* x */ KeyDelay 4\n",
       [&] { EXPECT_EQ(s.KeyDelay, 4); EXPECT_EQ(s.Version, 1u); }},
      {"value missing", "KeyDelay", [&] { EXPECT_EQ(s.KeyDelay, 1); }},
      {"bad date", "History\n001.002.003.004:01024,02048-01339187,00000000\n",
       [&] {
         // 01339187 is 20156807 in decimal, which would be month 68. The entry still counts and
         // keeps its ports, but date and time are both set to FFFFFFFF, although the time was
         // zero.
         EXPECT_EQ(s.History.count, 1u);
         EXPECT_EQ(s.History.entries[0].date, 0xFFFFFFFFu);
         EXPECT_EQ(s.History.entries[0].time, 0xFFFFFFFFu);
         EXPECT_EQ(s.History.entries[0].tcp_port, 1024);
       }},
      {"bad history line ends the file",
       "History\n001.002.003.004:1,2-1,1\n1.2.3.4:1,2-1,1\nKeyDelay 5\n",
       [&] {
         // The second line fails because its address is not padded. Reading stops there, so the
         // entry before it stays and the KeyDelay 5 after it is never taken. History ports are not
         // held to the 1024 limit: port 1 is kept.
         EXPECT_EQ(s.History.count, 1u);
         EXPECT_EQ(s.History.entries[0].tcp_port, 1);
         EXPECT_EQ(s.KeyDelay, 1);
       }},
      {"empty", "", [&] { EXPECT_EQ(s.UseServerTCPPort, 46318); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteSettings(c.text);
    // The result 1 says that a file was read, not that its values were good; even the empty text
    // gives 1.
    ASSERT_EQ(LoadNetConnectSettings(), 1);
    c.check();
  }
}

TEST(NetConnectSettings, HistoryMovesAHostToTheFrontAndDropsTheOldest) {
  ScopedTempDir dir;
  LoadNetConnectSettings();
  char address[16];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(address, sizeof address, "010.000.000.%03d", i);
    // New hosts go in at the front, so after ten calls slot i holds the address ending in 9 - i,
    // and slot 3 holds .006.
    AddNetHistory(address, 46318, 46318);
  }
  const NetHistoryList& h = NetConnectSettings.History;
  EXPECT_EQ(h.count, 10u);
  EXPECT_STREQ(h.entries[3].address, "010.000.000.006");
  // Only the entries in front of the old place move: .009, .008 and .007 shift to slots 1 to 3,
  // while .005 stays in slot 4 and the count does not grow.
  AddNetHistory("010.000.000.006", 46318, 46318);
  EXPECT_STREQ(h.entries[0].address, "010.000.000.006");
  EXPECT_STREQ(h.entries[3].address, "010.000.000.007");
  EXPECT_STREQ(h.entries[4].address, "010.000.000.005");
  EXPECT_EQ(h.count, 10u);
  // The list is full, so the last entry, .000, falls out and .001 becomes the last.
  AddNetHistory("010.000.000.099", 46318, 46318);
  EXPECT_STREQ(h.entries[0].address, "010.000.000.099");
  EXPECT_STREQ(h.entries[9].address, "010.000.000.001");
  // Another port is another host.
  AddNetHistory("010.000.000.099", 2000, 46318);
  EXPECT_STREQ(h.entries[1].address, "010.000.000.099");
}

TEST(NetConnectSettings, PortAndKeyConversions) {
  ScopedTempDir dir;
  LoadNetConnectSettings();
  NetConnectInput in;
  InitNetConnectInput(&in);
  EXPECT_EQ(in.game_version, 10700u);
  EXPECT_STREQ(in.address.text, "000.000.000.000");
  EXPECT_STREQ(in.tcp_port.text, "46318");
  // A refused port becomes 22222 here, not the 46318 that the loader uses, and the replacement
  // goes to both the input text and the record.
  StoreHostConnectSettings(&in, "80", "1024");
  EXPECT_STREQ(in.tcp_port.text, "22222");
  EXPECT_STREQ(in.udp_port.text, "01024");
  EXPECT_EQ(NetConnectSettings.UseServerTCPPort, 22222);
  EXPECT_EQ(NetConnectSettings.UseServerUDPPort, 1024);

  NetConnectSettings.KeyDelay = 25;  // out of range in the record
  LoadHostConnectInput(&in);
  // The fall-back for the input is 2, whereas the loader falls back to 1. The text is padded with
  // a space to two characters.
  EXPECT_EQ(in.key_settings.KeyDelay, 2);
  EXPECT_STREQ(in.key_settings.key_delay_text, " 2");
  SetSendKeyInfoData(&in.key_settings, 18, 7);
  EXPECT_STREQ(in.key_settings.key_delay_text, "18");
  StoreSendKeySettings(&in);
  EXPECT_EQ(NetConnectSettings.KeyDelay, 18);
  EXPECT_EQ(NetConnectSettings.SendKeySize, 7);

  // 50000 is above 49151, so the TCP port becomes 22222 while the address and the UDP port are
  // still stored.
  StoreClientConnectSettings(&in, "10.1.2.3", "50000", "3000");
  EXPECT_STREQ(NetConnectSettings.ConnectIP, "010.001.002.003");
  EXPECT_EQ(NetConnectSettings.UseClientTCPPort, 22222);
  EXPECT_EQ(NetConnectSettings.UseClientUDPPort, 3000);
  SetClientConnectInput(&in, "no address", 3000, 3000);
  EXPECT_STREQ(in.address.text, "000.000.000.000");
}

TEST(NetConnectSettings, ClipboardAddressGrammar) {
  ScopedTempDir dir;
  LoadNetConnectSettings();
  NetConnectInput in;
  InitNetConnectInput(&in);
  // The clipboard needs a padded address, a colon and two ports parted by a comma; text after that
  // is ignored. This is stricter than ConnectIP in the file, which also takes 10.0.0.1. A port out
  // of range does not reject the text but is replaced by 22222.
  struct Case {
    const char* text;
    int taken;
    const char* address;
    const char* tcp;
  } cases[] = {
      {"010.000.000.001:46318,46318", 1, "010.000.000.001", "46318"},
      {"010.000.000.001:2000,3000 and more", 1, "010.000.000.001", "02000"},
      {"010.000.000.001:80,3000", 1, "010.000.000.001", "22222"},
      {"10.0.0.1:46318,46318", 0, nullptr, nullptr},
      {"010.000.000.001;46318,46318", 0, nullptr, nullptr},
      {"010.000.000.001:46318", 0, nullptr, nullptr},
  };
  lib::CClipboard clipboard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker address is set for each case, so a refused text can be seen to leave the input as
    // it was.
    std::strcpy(in.address.text, "001.001.001.001");
    ASSERT_TRUE(clipboard.SetText(c.text));
    EXPECT_EQ(ReadConnectInputFromClipboard(&in), c.taken);
    if (c.taken) {
      EXPECT_STREQ(in.address.text, c.address);
      EXPECT_STREQ(in.tcp_port.text, c.tcp);
    } else {
      EXPECT_STREQ(in.address.text, "001.001.001.001");
    }
  }
  SetPortNoText(&in.tcp_port, 46318);
  SetPortNoText(&in.udp_port, 2000);
  // The copy pads the address and uses the five-digit port texts, which gives the same form that
  // ReadConnectInputFromClipboard accepts.
  CopyHostAddressToClipboard(&in, "203.0.113.5");
  std::string text;
  ASSERT_TRUE(clipboard.GetText(text));
  EXPECT_EQ(text, "203.000.113.005:46318,02000");
}

TEST(NetConnectSettings, MutatedFilesNeverBreakTheLoader) {
  ScopedTempDir dir;
  LoadNetConnectSettings();
  AddNetHistory("192.168.001.010", 46318, 46318);
  AddNetHistory("010.000.000.001", 1024, 2048);
  SaveNetConnectSettings();
  const std::string seed = ReadFile("System/NetConnect.dat");
  // These are mostly the characters the file format is built from, plus a zero byte and one
  // outside ASCII. The list has no terminator, so sizeof is exactly the number of choices.
  const char interesting[] = {'"', ':', ',', '-', '.', '/', '*', ' ', '\n', '\r', 0, '9', 'F', '\x81'};
  // The fixed seed makes every run produce the same mutations, so a failing round can be repeated.
  std::mt19937 rng(31);
  for (int round = 0; round < 400; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(rng() % 6);
    // An erase can leave the text empty, and the check keeps the modulo below from dividing by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = interesting[rng() % sizeof interesting]; break;
        case 1: text.erase(at, 1 + rng() % 8); break;
        default: text.insert(at, 1, interesting[rng() % sizeof interesting]); break;
      }
    }
    // About one round in four is also cut to a random length. The + 1 allows the full length and
    // keeps the divisor above zero for an empty text.
    if (rng() % 4 == 0) text.resize(rng() % (text.size() + 1));
    WriteSettings(text);
    ASSERT_EQ(LoadNetConnectSettings(), 1);
    const NetConnectSettingsRecord& s = NetConnectSettings;
    ASSERT_LE(s.History.count, 10u);
    ASSERT_TRUE(s.KeyDelay >= 0 && s.KeyDelay <= 18);
    ASSERT_TRUE(s.SendKeySize >= 1 && s.SendKeySize <= 18);
    ASSERT_EQ(std::strlen(s.ConnectIP), 15u);
    for (const NetHistoryEntry& h : s.History.entries) ASSERT_LT(std::strlen(h.address), 16u);
  }
}

}  // namespace
