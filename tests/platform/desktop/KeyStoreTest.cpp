// The key store: keys and values survive a round trip, size limits hold, a failed write
// leaves the stored file as it was.
#include "platform/desktop/KeyStore.h"

#include <gtest/gtest.h>

#include "platform/sys/File.h"
#include "support/TempDir.h"

namespace {

using tvos_test::ReadFile;
using tvos_test::ScopedTempDir;

TEST(KeyStore, KeysAndValuesRoundTripIgnoringCase) {
  ScopedTempDir dir;
  plat::KeyStore store((dir.path() / "cfg/tvos/keystore").string());
  bool existed = true;
  ASSERT_TRUE(store.CreateKey("SOFTWARE\\Maker\\Title", &existed));
  EXPECT_FALSE(existed);
  ASSERT_TRUE(store.CreateKey("software\\maker", &existed));
  EXPECT_TRUE(existed);  // a level above a created key exists with it
  EXPECT_TRUE(store.KeyExists("SOFTWARE\\MAKER\\TITLE"));
  EXPECT_FALSE(store.KeyExists("SOFTWARE\\Mak"));

  const std::string tricky = "line\nbreak %41 [x]=y \\ \x95\x5C end";
  ASSERT_TRUE(store.SetString("SOFTWARE\\Maker\\Title", "Path", "/opt/a b"));
  ASSERT_TRUE(store.SetString("SOFTWARE\\Maker\\Title", "Odd=Name", tricky));
  ASSERT_TRUE(store.SetString("SOFTWARE\\Maker\\Title", "path", "/opt/c"));  // same value
  std::string v;
  ASSERT_TRUE(plat::KeyStore(store.path()).GetString("software\\maker\\title", "PATH", v));
  EXPECT_EQ(v, "/opt/c");
  ASSERT_TRUE(store.GetString("SOFTWARE\\Maker\\Title", "Odd=Name", v));
  EXPECT_EQ(v, tricky);
  EXPECT_FALSE(store.GetString("SOFTWARE\\Maker\\Title", "Missing", v));
  EXPECT_FALSE(store.GetString("SOFTWARE\\Other", "Path", v));
  EXPECT_EQ(ReadFile(store.path()).find("Odd=Name"), std::string::npos);  // the "=" is escaped
}

TEST(KeyStore, ValuesHoldAtMost512BytesWithTheirEnd) {
  ScopedTempDir dir;
  plat::KeyStore store((dir.path() / "keystore").string());
  EXPECT_TRUE(store.SetString("K", "v", std::string(511, 'a')));
  EXPECT_FALSE(store.SetString("K", "w", std::string(512, 'a')));
  std::string v;
  ASSERT_TRUE(store.GetString("K", "v", v));
  EXPECT_EQ(v.size(), 511u);
  EXPECT_FALSE(store.GetString("K", "w", v));
  // A longer value put into the file by hand is refused, not cut.
  tvos_test::WriteFile(store.path(), "[K]\nlong=" + std::string(600, 'b') + "\n");
  EXPECT_FALSE(store.GetString("K", "long", v));
}

TEST(KeyStore, FailedWriteKeepsTheStoredFile) {
  ScopedTempDir dir;
  plat::KeyStore store((dir.path() / "keystore").string());
  ASSERT_TRUE(store.SetString("K", "a", "1"));
  std::string before = ReadFile(store.path());
  plat::SetWriteFaultHook([](const std::string& p) { return p.find("keystore") != std::string::npos; });
  EXPECT_FALSE(store.SetString("K", "b", "2"));
  EXPECT_FALSE(store.CreateKey("L", nullptr));
  plat::SetWriteFaultHook(nullptr);
  EXPECT_EQ(ReadFile(store.path()), before);
}

}  // namespace
