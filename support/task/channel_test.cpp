/*
 * Exercises the channel from one thread and from many: hand-off without a buffer, order and bounds
 * with one, closing, contexts and shared handles. Blocking calls run on their own threads with a
 * copy of the handle, and futures or joins bring the outcome back to the test thread. The stress
 * tests give each value a distinct number, so that a lost or repeated value shows up when the
 * received ones are counted. They check results only after joining the threads that write them.
 */
#include "support/task/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using support::task::Channel;
using support::task::ChannelStatus;

// Bounds waits that are expected to succeed, so it is generous; the 30ms waits below are expected
// to run out.
constexpr auto kChanPatience = 10s;

TEST(Channel, UnbufferedSendWaitsForAReceiver) {
  Channel<std::string> ch;
  EXPECT_EQ(ch.Capacity(), 0u);
  EXPECT_EQ(ch.TrySend(std::string("x")), ChannelStatus::WouldBlock);  // nobody receives
  auto sent = std::async(std::launch::async, [ch] { return ch.Send("hello"); });
  // A thread that has not started yet also times out here, so a slow machine cannot make this
  // check fail.
  EXPECT_EQ(sent.wait_for(30ms), std::future_status::timeout);  // no buffer to leave it in
  EXPECT_EQ(ch.Receive(), "hello");
  ASSERT_EQ(sent.wait_for(kChanPatience), std::future_status::ready);
  EXPECT_FALSE(sent.get());

  // TrySend succeeds exactly when a receiver is waiting; retry until the receiver is there.
  auto received = std::async(std::launch::async, [ch] { return ch.Receive(); });
  std::string value = "direct";
  auto until = std::chrono::steady_clock::now() + kChanPatience;
  ChannelStatus status = ChannelStatus::WouldBlock;
  while (status == ChannelStatus::WouldBlock && std::chrono::steady_clock::now() < until) {
    // Moving in a loop is fine because a WouldBlock result leaves the string intact for the next
    // try.
    status = ch.TrySend(std::move(value));
    if (status == ChannelStatus::WouldBlock) std::this_thread::yield();
  }
  ASSERT_EQ(status, ChannelStatus::Ok);
  EXPECT_EQ(received.get(), "direct");
  std::string out;
  EXPECT_EQ(ch.TryReceive(out), ChannelStatus::WouldBlock);
}

TEST(Channel, BufferedKeepsOrderAndBounds) {
  Channel<int> ch(3);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(ch.TrySend(i), ChannelStatus::Ok);
  int four = 4;
  EXPECT_EQ(ch.TrySend(std::move(four)), ChannelStatus::WouldBlock);
  EXPECT_EQ(four, 4);  // not taken on failure
  EXPECT_EQ(ch.Size(), 3u);

  // A sender blocked on the full buffer moves in behind the values already there.
  auto blocked = std::async(std::launch::async, [ch] { return ch.Send(4); });
  EXPECT_EQ(blocked.wait_for(30ms), std::future_status::timeout);
  // The first Receive takes 1 and pulls the blocked sender's 4 into the freed place, so the buffer
  // becomes 2, 3, 4 and the sender returns.
  for (int want = 1; want <= 4; ++want) EXPECT_EQ(ch.Receive(), want);
  EXPECT_FALSE(blocked.get());
  int out = 0;
  EXPECT_EQ(ch.TryReceive(out), ChannelStatus::WouldBlock);
}

TEST(Channel, CloseDrainsThenReportsClosed) {
  Channel<int> ch(4);
  ASSERT_FALSE(ch.Send(1));
  ASSERT_FALSE(ch.Send(2));
  EXPECT_TRUE(ch.Close());
  EXPECT_FALSE(ch.Close());
  EXPECT_TRUE(ch.Closed());
  // The closed flag is tested before the buffer, so the send fails although two of the four places
  // are free.
  EXPECT_TRUE(support::Is(ch.Send(3), support::task::ErrChannelClosed));
  EXPECT_EQ(ch.TrySend(3), ChannelStatus::Closed);
  EXPECT_EQ(ch.Receive(), 1);
  int out = 0;
  EXPECT_EQ(ch.TryReceive(out), ChannelStatus::Ok);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(ch.TryReceive(out), ChannelStatus::Closed);
  EXPECT_EQ(ch.Receive(), std::nullopt);
  auto r = ch.Receive(support::Background());
  ASSERT_FALSE(r);
  EXPECT_TRUE(support::Is(r.error(), support::task::ErrChannelClosed));
}

TEST(Channel, CloseWakesEveryWaiter) {
  for (std::size_t capacity : {0u, 2u}) {
    // Two channels keep the groups apart; on a shared one the senders would serve the receivers
    // and neither side would stay blocked.
    Channel<int> receiving(capacity);
    Channel<int> sending(capacity);
    // A full buffer makes every later send block. With capacity 0 the loop does nothing and sends
    // block anyway.
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_FALSE(sending.Send(0));  // fill it
    std::vector<std::future<bool>> receivers, senders;
    for (int i = 0; i < 8; ++i) {
      receivers.push_back(std::async(std::launch::async, [receiving] { return !receiving.Receive().has_value(); }));
      senders.push_back(std::async(std::launch::async, [sending, i] {
        return support::Is(sending.Send(i), support::task::ErrChannelClosed);
      }));
    }
    // A thread that arrives after the close finds the closed flag and ends with the same result,
    // so the outcome does not depend on this sleep.
    std::this_thread::sleep_for(20ms);  // most of them are blocked by now; all must end anyway
    receiving.Close();
    sending.Close();
    for (auto& f : receivers) {
      ASSERT_EQ(f.wait_for(kChanPatience), std::future_status::ready);
      EXPECT_TRUE(f.get());
    }
    for (auto& f : senders) {
      ASSERT_EQ(f.wait_for(kChanPatience), std::future_status::ready);
      EXPECT_TRUE(f.get());
    }
    // Values buffered before the close are still there; blocked senders' values are not.
    EXPECT_EQ(sending.Size(), capacity);
  }
}

TEST(Channel, ContextEndsBlockedOperations) {
  Channel<int> ch;
  auto [timed, cancelTimed] = support::WithTimeout(support::Background(), 20ms);
  auto r = ch.Receive(timed);
  ASSERT_FALSE(r);
  EXPECT_TRUE(support::Is(r.error(), support::ErrDeadlineExceeded));

  auto [ctx, cancel] = support::WithCancel(support::Background());
  auto sending = std::async(std::launch::async, [ch, c = ctx] { return ch.Send(c, 7); });
  EXPECT_EQ(sending.wait_for(30ms), std::future_status::timeout);
  // The cancel call is given its own cause, yet the error the send returns must still match
  // ErrCanceled.
  support::Error why = support::New("stop sending");
  cancel(why);
  ASSERT_EQ(sending.wait_for(kChanPatience), std::future_status::ready);
  EXPECT_TRUE(support::Is(sending.get(), support::ErrCanceled));
  int out = 0;
  EXPECT_EQ(ch.TryReceive(out), ChannelStatus::WouldBlock);  // the cancelled value is gone

  // A context that is already done wins even over a ready channel.
  Channel<int> ready(1);
  ASSERT_FALSE(ready.Send(1));
  // The context is checked before the channel is touched, so 1 stays buffered and 2 is never
  // queued; the last Receive confirms it.
  EXPECT_TRUE(support::Is(ready.Receive(ctx).error(), support::ErrCanceled));
  EXPECT_TRUE(support::Is(ready.Send(ctx, 2), support::ErrCanceled));
  EXPECT_EQ(ready.Receive(), 1);
}

TEST(Channel, ManyProducersAndConsumersLoseAndDuplicateNothing) {
  for (std::size_t capacity : {0u, 1u, 16u}) {
    Channel<int> ch(capacity);
    constexpr int kProducers = 6, kConsumers = 4, kEach = 300;
    std::vector<std::vector<int>> got(kConsumers);
    std::vector<std::thread> consumers, producers;
    for (int c = 0; c < kConsumers; ++c) {
      // Each consumer appends to its own vector, so no lock is needed; `got` has its full size
      // before the threads start and is not resized.
      consumers.emplace_back([ch, &mine = got[c]] {
        while (std::optional<int> v = ch.Receive()) mine.push_back(*v);
      });
    }
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([ch, p] {
        // Values are unique from 0 to 1799, and dividing by kEach gives the producer back: 601 is
        // value 1 of producer 2.
        for (int i = 0; i < kEach; ++i) EXPECT_FALSE(ch.Send(p * kEach + i));
      });
    }
    // The order matters: closing before the producers finish would fail their sends, and the
    // consumers leave their loops only once the channel is closed and drained.
    for (auto& t : producers) t.join();
    ch.Close();
    for (auto& t : consumers) t.join();
    std::vector<int> all;
    for (const auto& mine : got) {
      // Each consumer sees every producer's values in the order they were sent.
      std::vector<int> last(kProducers, -1);
      for (int v : mine) {
        // `last` starts at -1 so that producer 0's first value, 0, passes as well.
        EXPECT_GT(v, last[v / kEach]);
        last[v / kEach] = v;
      }
      all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kProducers * kEach)) << "capacity " << capacity;
    // After sorting, a lost or repeated value would break the match between index and value.
    for (int i = 0; i < kProducers * kEach; ++i) ASSERT_EQ(all[i], i);
  }
}

TEST(Channel, CancelledSendsAreNeverDelivered) {
  // Senders race their own cancellation; a send reported as failed must not arrive, and one
  // reported as done must arrive exactly once.
  for (std::size_t capacity : {0u, 4u}) {
    Channel<int> ch(capacity);
    constexpr int kSenders = 4, kEach = 50;
    std::atomic<int> okCount{0};
    std::vector<std::atomic<int>> okFlags(kSenders * kEach);
    std::vector<int> received;
    std::thread consumer([&, ch] {
      while (std::optional<int> v = ch.Receive()) received.push_back(*v);
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([&, ch, s] {
        for (int i = 0; i < kEach; ++i) {
          auto [ctx, cancel] = support::WithCancel(support::Background());
          // Cancels from another thread while the send is under way, so either may come first;
          // both outcomes are accepted as long as the report is true.
          std::thread canceller([c = cancel] { c(); });
          int id = s * kEach + i;
          // An empty error means the value was delivered, so the flag records what the consumer
          // must have seen.
          if (!ch.Send(ctx, id)) {
            okFlags[id] = 1;
            ++okCount;
          }
          canceller.join();
        }
      });
    }
    for (auto& t : senders) t.join();
    ch.Close();
    // `received` has no lock; the join makes it readable here.
    consumer.join();
    EXPECT_EQ(received.size(), static_cast<std::size_t>(okCount.load()));
    std::vector<int> times(kSenders * kEach, 0);
    for (int v : received) ++times[v];
    // A value must arrive once if its send succeeded and not at all if it failed, so the count
    // equals the flag.
    for (int id = 0; id < kSenders * kEach; ++id) ASSERT_EQ(times[id], okFlags[id].load()) << "value " << id;
  }
}

TEST(Channel, ReceiversRacingCancellationLoseNothing) {
  Channel<int> ch(0);
  constexpr int kValues = 400;
  std::atomic<int> taken{0};
  std::vector<std::atomic<int>> seen(kValues);
  std::vector<std::thread> receivers;
  std::atomic<bool> stop{false};
  for (int r = 0; r < 4; ++r) {
    receivers.emplace_back([&, ch] {
      while (!stop) {
        // The short timeout makes receivers keep joining and leaving the queue. A value handed
        // over just as the timeout fires must still be returned, since its sender has already been
        // told it was sent.
        auto [ctx, cancel] = support::WithTimeout(support::Background(), 1ms);
        support::Result<int> v = ch.Receive(ctx);
        if (v) {
          ++seen[*v];
          ++taken;
        } else if (support::Is(v.error(), support::task::ErrChannelClosed)) {
          return;
        }
      }
    });
  }
  for (int i = 0; i < kValues; ++i) ASSERT_FALSE(ch.Send(i));  // each send is taken by someone
  // Unbuffered sends return once their value is taken, so nothing is pending at this point. A
  // receiver may not have counted its last value yet, which is why the joins come before the
  // checks.
  ch.Close();
  stop = true;
  for (auto& t : receivers) t.join();
  EXPECT_EQ(taken.load(), kValues);
  for (int i = 0; i < kValues; ++i) ASSERT_EQ(seen[i].load(), 1);
}

TEST(Channel, CopiesShareOneChannel) {
  Channel<std::unique_ptr<int>> a(1);
  Channel<std::unique_ptr<int>> b = a;  // move-only values travel through copies of the handle
  // Works for a type that cannot be copied because the copying TrySend overload is not
  // instantiated unless it is called.
  ASSERT_FALSE(a.Send(std::make_unique<int>(9)));
  std::optional<std::unique_ptr<int>> v = b.Receive();
  ASSERT_TRUE(v && *v);
  EXPECT_EQ(**v, 9);
  b.Close();
  EXPECT_TRUE(a.Closed());
}

}  // namespace
