// Files and child processes that must not outlive an interrupted process: the temporary files
// of atomic writes, and servers started in a process group of their own.
//
// `WriteFileAtomic` (fs.h) writes into a hidden temporary file beside its target and renames
// it into place. A process stopped by Ctrl-C or `kill` between the two would leave that
// partial file behind. While such a file exists its path is registered here; the handler that
// `InstallInterruptCleanup` sets for SIGINT, SIGTERM and SIGHUP removes every registered file
// and ends the process with status 128 + the signal's number (130 for Ctrl-C), which is what
// a shell reports for a process ended by the signal. Without the handler the registrations
// are kept but nothing acts on them.
//
//   int main() { support::fs::InstallInterruptCleanup(); ... }
//
//   support::fs::InterruptCleanup guard(tmpPath);  // removed on interruption until destroyed
//
// A child that leads a process group of its own does not see the Ctrl-C of the terminal; while
// its group is registered (`InterruptStopGroup`), the handler sends it SIGTERM before ending
// the process, so that a server and the helpers it started do not live on.
//
// Limits: at most `kMaxInterruptCleanups` files (and as many groups) at once (a further file
// is written but not registered), and paths up to 4095 bytes (longer ones are not registered).
//
// Thread-safety: registering and releasing may happen on any thread; the handler only reads
// registrations, with async-signal-safe calls only (unlink, kill, _exit). A screen of the terminal
// UI replaces the handler while it runs and restores it afterwards.
#pragma once

#include <cstddef>
#include <string_view>

namespace support::fs {

inline constexpr std::size_t kMaxInterruptCleanups = 32;

// Installs the handler for SIGINT, SIGTERM and SIGHUP; a later call does nothing.
void InstallInterruptCleanup();

// Registers a file for removal on interruption for the guard's lifetime. Not copyable.
class InterruptCleanup {
 public:
  explicit InterruptCleanup(std::string_view path);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

 private:
  int slot_ = -1;  // -1: not registered
};

// The number of files registered now (for tests).
std::size_t RegisteredInterruptCleanups();

// Registers a process group (its leader's pid, above 0) to receive SIGTERM on interruption,
// for the guard's lifetime. Not copyable.
class InterruptStopGroup {
 public:
  explicit InterruptStopGroup(int pgid);
  ~InterruptStopGroup();
  InterruptStopGroup(const InterruptStopGroup&) = delete;
  InterruptStopGroup& operator=(const InterruptStopGroup&) = delete;

 private:
  int slot_ = -1;  // -1: not registered
};

}  // namespace support::fs
