/*
 * Guards publish file paths and process group ids in two fixed arrays of atomics, and the signal
 * handler walks both before ending the process. A guard's constructor claims the first free entry
 * with a compare-exchange and keeps its index; the destructor stores the free value back there.
 * The arrays take no lock, so the handler never waits for the thread it interrupted.
 */
#include "support/fs/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace support::fs {
namespace {

// One registration: the path is written while the slot is claimed and read by the handler
// only once it is active.
enum SlotState : int { kSlotFree = 0, kSlotClaimed = 1, kSlotActive = 2 };

struct CleanupSlot {
  std::atomic<int> state{kSlotFree};
  char path[4096] = {};
};

CleanupSlot g_cleanup_slots[kMaxInterruptCleanups];

// Process groups to stop: 0 is a free slot.
std::atomic<int> g_stop_groups[kMaxInterruptCleanups];

extern "C" void RemoveRegisteredFilesAndExit(int sig) {
  for (std::atomic<int>& group : g_stop_groups) {
    const int pgid = group.load(std::memory_order_acquire);
    // A negative pid addresses the whole group. The handler does not wait for its members to end.
    if (pgid > 0) ::kill(-pgid, SIGTERM);
  }
  for (CleanupSlot& slot : g_cleanup_slots) {
    if (slot.state.load(std::memory_order_acquire) == kSlotActive) ::unlink(slot.path);
  }
  ::_exit(128 + sig);
}

}  // namespace

void InstallInterruptCleanup() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = RemoveRegisteredFilesAndExit;
    sigemptyset(&action.sa_mask);
    // The handler ends the process; a second signal while it runs waits for nothing.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
    return true;
  }();
  (void)installed;
}

InterruptCleanup::InterruptCleanup(std::string_view path) {
  // A path of 4095 bytes is the longest that leaves room for the terminating zero.
  if (path.empty() || path.size() >= sizeof(CleanupSlot::path)) return;
  for (std::size_t i = 0; i < kMaxInterruptCleanups; ++i) {
    int expected = kSlotFree;
    CleanupSlot& slot = g_cleanup_slots[i];
    if (!slot.state.compare_exchange_strong(expected, kSlotClaimed, std::memory_order_acq_rel)) continue;
    std::memcpy(slot.path, path.data(), path.size());
    slot.path[path.size()] = '\0';
    // Pairs with the handler's acquire load: whoever sees kSlotActive also sees the complete,
    // terminated path. Publishing before the copy could unlink a half-written name.
    slot.state.store(kSlotActive, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

InterruptCleanup::~InterruptCleanup() {
  if (slot_ >= 0) g_cleanup_slots[slot_].state.store(kSlotFree, std::memory_order_release);
}

std::size_t RegisteredInterruptCleanups() {
  std::size_t n = 0;
  for (const CleanupSlot& slot : g_cleanup_slots) n += slot.state.load() == kSlotActive ? 1 : 0;
  return n;
}

InterruptStopGroup::InterruptStopGroup(int pgid) {
  if (pgid <= 0) return;
  for (std::size_t i = 0; i < kMaxInterruptCleanups; ++i) {
    int expected = 0;
    // With every entry taken, the loop runs out, slot_ stays -1 and the destructor does nothing.
    if (g_stop_groups[i].compare_exchange_strong(expected, pgid, std::memory_order_acq_rel)) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
}

InterruptStopGroup::~InterruptStopGroup() {
  if (slot_ >= 0) g_stop_groups[slot_].store(0, std::memory_order_release);
}

}  // namespace support::fs
