/*
 * Drives the window without a display, through posted messages, presented pixels and injected
 * keys, and checks the guard that lets one holder own a name. Both parts are polled: messages, key
 * states and raise requests are kept until the test asks for them.
 */
#include "platform/window/Window.h"
#include "platform/window/SingleInstance.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(HeadlessWindow, QueuesPostedMessagesInOrderFromAnyThread) {
  auto w = plat::Window::CreateHeadless({});
  std::thread t([&] { w->PostMessage(0x402, 7, -1); });
  // Joining before PostQuit fixes the order of the two messages; without it either could be queued
  // first.
  t.join();
  w->PostQuit(3);
  plat::WindowMessage m;
  ASSERT_TRUE(w->PollMessage(m));
  EXPECT_EQ(m.id, 0x402u);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_EQ(m.lparam, -1);
  ASSERT_TRUE(w->PollMessage(m));
  EXPECT_EQ(m.id, plat::kMsgQuit);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_FALSE(w->PollMessage(m));
}

TEST(HeadlessWindow, KeepsTheLastFrameAndTakesInjectedKeys) {
  auto w = plat::Window::CreateHeadless({});
  uint32_t px[4] = {1, 2, 3, 4};
  // Two pixels of four bytes make a row of 8 bytes.
  w->PresentPixels(px, 2, 2, 8);
  ASSERT_EQ(w->LastFrame().size(), 4u);
  EXPECT_EQ(w->LastFrame()[3], 4u);
  EXPECT_FALSE(w->KeyHeld(41));
  w->InjectKey(41, true);
  EXPECT_TRUE(w->KeyHeld(41));
}

// A press is remembered apart from the held state, so a tap shorter than a frame is still seen.
// ClearKeyTaps drops that memory but leaves keys that are down.
TEST(HeadlessWindow, TapBetweenTwoReadsCountsForTheNextRead) {
  auto w = plat::Window::CreateHeadless({});
  w->InjectKey(44, true);
  w->InjectKey(44, false);
  EXPECT_TRUE(w->KeyHeld(44)) << "pressed and let go within one frame";
  w->ClearKeyTaps();
  EXPECT_FALSE(w->KeyHeld(44));
  w->InjectKey(44, true);
  w->ClearKeyTaps();
  EXPECT_TRUE(w->KeyHeld(44)) << "a held key stays held after the read";
}

TEST(SingleInstanceGuard, SecondAcquireFailsAndAsksTheFirst) {
  plat::SingleInstanceGuard first, second;
  ASSERT_TRUE(first.Acquire("guard-test"));
  EXPECT_FALSE(second.Acquire("guard-test"));
  int raised = 0;
  // The failed Acquire left a request with the holder, and Poll turns it into one call.
  first.Poll([&] { ++raised; });
  EXPECT_EQ(raised, 1);
  plat::SingleInstanceGuard other;
  EXPECT_TRUE(other.Acquire("another-name"));
}

TEST(SingleInstanceGuard, NameIsFreedWithItsHolder) {
  {
    plat::SingleInstanceGuard g;
    ASSERT_TRUE(g.Acquire("guard-freed"));
  }
  plat::SingleInstanceGuard again;
  EXPECT_TRUE(again.Acquire("guard-freed"));
}

}  // namespace
