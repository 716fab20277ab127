// The thread starter, the semaphore lock and the growable buffer.
#include "lib/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lib/MemAlloc.h"

namespace {

// Checks thread starting, named semaphores and a growable buffer by driving each from outside and
// reading the results. CountingOwner supplies the thread body: it sleeps 20 ms between raising and
// lowering its running count, so two bodies alive together would show up as a maximum of 2. The
// semaphore tests open one name through several objects and look for exclusion between them. The
// buffer tests follow size, previous size and capacity through a chain of resizes, where each step
// starts from the state the last one left.
class CountingOwner : public lib::CThreadOwner {
 public:
  uint32_t ThreadBody() override {
    int now = ++running;
    if (now > max_running) max_running = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++runs;
    --running;
    return 7;
  }
  std::atomic<int> running{0}, max_running{0}, runs{0};
};

TEST(LibThread, SecondStartWaitsForTheFirstThread) {
  CountingOwner owner;
  lib::CBeginThreadEx t;
  ASSERT_TRUE(t.Start(&owner));
  ASSERT_TRUE(t.Start(&owner));
  // The refused start doubles as a join: once it returns, both bodies have ended, so the counts
  // and the exit code below are final.
  EXPECT_FALSE(t.Start(nullptr));  // waits for the second, then refuses
  EXPECT_EQ(owner.runs, 2);
  EXPECT_EQ(owner.max_running, 1);
  EXPECT_EQ(t.ExitCode(), 7u);
}

TEST(LibThread, DestructorWaitsForTheBody) {
  CountingOwner owner;
  {
    lib::CBeginThreadEx t;
    ASSERT_TRUE(t.Start(&owner));
  }
  EXPECT_EQ(owner.runs, 1);
}

TEST(LibSemaphore, NoHandle) {
  lib::CSemaphore s;
  EXPECT_EQ(s.Wait(), -1);
  EXPECT_FALSE(s.Release());
  s.Close();
  EXPECT_FALSE(s.Create("x", 2, 1));
}

TEST(LibSemaphore, NamedLockExcludesAcrossHoldersAndThreads) {
  constexpr int kThreads = 8, kRounds = 500;
  std::vector<std::unique_ptr<lib::CSemaphore>> sems;
  for (int i = 0; i < kThreads; ++i) {
    sems.push_back(std::make_unique<lib::CSemaphore>());
    // Eight objects open one name, so they share a single count of 1; that is why one open name is
    // expected next.
    ASSERT_TRUE(sems.back()->Create("TestLock", 1, 1));
  }
  EXPECT_EQ(plat::NamedSemaphore::OpenNames(), 1u);
  int shared = 0;  // guarded by the lock only
  std::atomic<int> inside{0};
  bool overlap = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        ASSERT_EQ(sems[i]->Wait(), 0);
        if (++inside != 1) overlap = true;
        int v = shared;
        // Yielding between the read and the write invites a lost update. If two threads were
        // inside together, the total could fall short of 8 x 500 = 4000.
        std::this_thread::yield();
        shared = v + 1;
        --inside;
        EXPECT_TRUE(sems[i]->Release());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, kThreads * kRounds);
  // A count already at its maximum is not raised.
  EXPECT_FALSE(sems[0]->Release());
  sems.clear();
  EXPECT_EQ(plat::NamedSemaphore::OpenNames(), 0u);
}

TEST(LibSemaphore, CloseWaitsForTheHolder) {
  lib::CSemaphore holder, closer;
  ASSERT_TRUE(holder.Create("CloseLock", 1, 1));
  ASSERT_TRUE(closer.Create("CloseLock", 1, 1));
  ASSERT_EQ(holder.Wait(), 0);
  std::atomic<bool> closed{false};
  std::thread t([&] {
    closer.Close();
    closed = true;
  });
  // The pause gives the other thread time to reach Close, which must still be blocked because the
  // holder has the single count.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(closed);
  holder.Release();
  t.join();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(closer.IsOpen());
  // The count was given back: the holder can take it again.
  EXPECT_EQ(holder.Wait(), 0);
  holder.Release();
}

TEST(LibMemAlloc, GranularResizeGrowsOnlyAndExactReallocates) {
  lib::mem_alloc<char> m;
  m.set_granularity(512);
  struct Step {
    uint32_t n;
    bool exact;
    uint32_t size, previous, capacity;
  };
  // Capacity rounds up to a multiple of 512, so 513 gives 1024, and a granular request for 10
  // keeps that 1024. An exact resize sets it to 10. The previous size is the one before the call,
  // even when nothing is reallocated.
  const Step steps[] = {
      {1, false, 1, 0, 512},      {512, false, 512, 1, 512}, {513, false, 513, 512, 1024},
      {10, false, 10, 513, 1024}, {10, true, 10, 10, 10},    {0, true, 0, 10, 0},
      {700, false, 700, 0, 1024},
  };
  for (const Step& s : steps) {
    m.Resize(s.n, s.exact);
    EXPECT_EQ(m.size(), s.size) << s.n;
    EXPECT_EQ(m.previous_size(), s.previous) << s.n;
    EXPECT_EQ(m.capacity(), s.capacity) << s.n;
    ASSERT_NE(m.data(), nullptr);
  }
  std::memcpy(m.data(), "keep", 4);
  m.Resize(5000, false);
  EXPECT_EQ(std::memcmp(m.data(), "keep", 4), 0);
  EXPECT_EQ(m.capacity(), 5120u);
  m.set_granularity(0);
  EXPECT_EQ(m.granularity(), 1u);
}

TEST(LibMemAlloc, ImpossibleSizeThrowsAndKeepsTheBuffer) {
  lib::mem_alloc<char> m(512);
  m.Resize(100, false);
  std::memcpy(m.data(), "abc", 3);
  bool thrown = false;
  try {
    // The next multiple of 512 is 0x100000000, one more than 32 bits can hold. The throw must come
    // before size, capacity or contents change.
    m.Resize(0xFFFFFFFFu, false);  // rounds past 32 bits
  } catch (const lib::mem_alloc_error& e) {
    thrown = true;
    EXPECT_EQ(e.code(), 0u);
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(m.size(), 100u);
  EXPECT_EQ(m.capacity(), 512u);
  EXPECT_EQ(std::memcmp(m.data(), "abc", 3), 0);

  lib::error_throw e(5, "msg");
  lib::error_throw copy = e;
  EXPECT_EQ(copy.code(), 5u);
  EXPECT_STREQ(copy.what(), "msg");
}

}  // namespace
