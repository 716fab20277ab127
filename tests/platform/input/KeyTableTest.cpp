/*
 * Checks that the lookups from key number to HID usage and back are inverses of each other. One
 * test pins chosen pairs to known usages; the other walks the whole key range, where only
 * consistency can be checked. In both directions 0 means no mapping.
 */
#include "platform/input/Input.h"
#include "platform/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(KeyTable, GameKeyNumbersReadTheirHidUsages) {
  struct Case {
    uint8_t key;
    uint16_t hid;
  } cases[] = {
      {plat::kKeyEscape, 41},      {plat::kKeyEnter, 40},     {plat::kKeyScrollLock, 71},
      {plat::kKeyPrintScreen, 70}, {plat::kKeyUp, 82},        {plat::kKeyLeft, 80},
      {plat::kKeyRight, 79},       {plat::kKeyDown, 81},      {plat::kKeyA, 4},
      {plat::kKeyS, 22},           {plat::kKeyW, 26},         {plat::kKeyQ, 20},
      {plat::kKey1, 30},           {plat::kKey0, 39},         {plat::kKeySpace, 44},
      {plat::kKeyF1, 58},          {plat::kKeyF12, 69},       {plat::kKeyPadEnter, 88},
      {plat::kKeyPad0, 98},        {plat::kKeyLeftShift, 225}, {plat::kKeyRightAlt, 230},
      {plat::kKeyPause, 72},       {plat::kKeyYen, 137},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::HidUsageOfKey(c.key), c.hid) << "key " << int(c.key);
    EXPECT_EQ(plat::KeyOfHidUsage(c.hid), c.key) << "hid " << c.hid;
  }
}

TEST(KeyTable, EveryMappedKeyHasItsOwnUsageAndUnknownsReadNothing) {
  // Maps each usage to the key that claimed it, so a failure can name both keys.
  std::map<uint16_t, int> seen;
  int mapped = 0;
  for (int k = 0; k < plat::kKeyCount; ++k) {
    uint16_t hid = plat::HidUsageOfKey(static_cast<uint8_t>(k));
    if (hid == 0) continue;
    ++mapped;
    EXPECT_EQ(seen.count(hid), 0u) << "usage " << hid << " shared by keys " << seen[hid] << " and " << k;
    seen[hid] = k;
    // The way back must give this same key, which also fails if two keys share a usage.
    EXPECT_EQ(plat::KeyOfHidUsage(hid), k);
  }
  // Without this, a table of zeros would skip every key above and pass.
  EXPECT_GT(mapped, 100);
  EXPECT_EQ(plat::HidUsageOfKey(0), 0);
  EXPECT_EQ(plat::HidUsageOfKey(0xFF), 0);
  EXPECT_EQ(plat::KeyOfHidUsage(0), 0);
  EXPECT_EQ(plat::KeyOfHidUsage(60000), 0);
}

}  // namespace
