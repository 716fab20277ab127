/*
 * Exercises the events, named semaphores, threads and critical sections of the platform layer.
 * Where a result must be immediate the tests wait with a timeout of 0; where another thread has to
 * act they allow up to five seconds, so a lost wake-up fails the test instead of hanging it.
 */
#include "platform/sys/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(Event, AutoResetWakesOneWaiterPerSet) {
  plat::Event e(false, false);
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0)) << "the wait that took the event reset it";
}

TEST(Event, ManualResetStaysSetForEveryWaiter) {
  plat::Event e(true, false);
  std::atomic<int> woke{0};
  std::vector<std::thread> ts;
  // A thread may reach its wait before or after the Set below. Both must succeed, because a
  // manual-reset event stays set until Reset.
  for (int i = 0; i < 4; ++i) ts.emplace_back([&] { if (e.Wait(5000)) ++woke; });
  e.Set();
  for (auto& t : ts) t.join();
  EXPECT_EQ(woke, 4);
  EXPECT_TRUE(e.IsSet());
  e.Reset();
  EXPECT_FALSE(e.Wait(10));
}

TEST(NamedSemaphore, OneNameIsOneCountAcrossHandles) {
  auto a = plat::NamedSemaphore::Open("TestSem", 1, 1);
  auto b = plat::NamedSemaphore::Open("TestSem", 1, 1);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_TRUE(a->Wait(0));
  EXPECT_FALSE(b->Wait(0));
  EXPECT_TRUE(b->Release());
  EXPECT_FALSE(b->Release()) << "count 1 cannot be released twice";
}

TEST(NamedSemaphore, NameIsForgottenWithItsLastHandle) {
  // Counted relative to what is already open, so names held elsewhere in the process do not
  // matter.
  size_t before = plat::NamedSemaphore::OpenNames();
  {
    auto a = plat::NamedSemaphore::Open("Transient", 0, 1);
    EXPECT_EQ(plat::NamedSemaphore::OpenNames(), before + 1);
  }
  EXPECT_EQ(plat::NamedSemaphore::OpenNames(), before);
  auto again = plat::NamedSemaphore::Open("Transient", 1, 1);
  EXPECT_TRUE(again->Wait(0)) << "a reopened name starts from its new initial count";
}

TEST(NamedSemaphore, GuardsACounterUnderContention) {
  // This handle keeps the name open until all threads are done, so they share one count.
  auto sem = plat::NamedSemaphore::Open("Contended", 1, 1);
  int counter = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) {
    ts.emplace_back([&] {
      auto mine = plat::NamedSemaphore::Open("Contended", 1, 1);
      for (int k = 0; k < 2000; ++k) {
        mine->Wait();
        // The read and the write are split on a plain int, so two threads inside at once would
        // lose a step and end below 8 * 2000 = 16000.
        int v = counter;
        counter = v + 1;
        mine->Release();
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(counter, 16000);
}

TEST(Thread, WaitTimesOutWhileRunningAndJoinsAfter) {
  // Declared before the thread, so it is destroyed after the thread that waits on it.
  plat::Event go(true, false);
  plat::Thread t;
  ASSERT_TRUE(t.Start([&] { go.Wait(); }));
  EXPECT_FALSE(t.Wait(20));
  EXPECT_TRUE(t.Running());
  go.Set();
  EXPECT_TRUE(t.Wait(5000));
  EXPECT_FALSE(t.Running());
}

TEST(CriticalSection, IsRecursive) {
  plat::CriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  cs.Leave();
}

}  // namespace
