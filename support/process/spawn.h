// Start attributes for `posix_spawn` that give a child a clean start: no signal blocked or
// ignored because one of our threads had it so. `Start` uses them, and so does code that needs a
// child with descriptors of its own choosing (a two-way socket, say).
//
//   process::CleanStart start;                // or CleanStart(POSIX_SPAWN_SETPGROUP) for a group
//   ::posix_spawn(&pid, path, &actions, start.Attributes(), argv, envp);
#pragma once

#include <signal.h>
#include <spawn.h>

namespace support::process {

class CleanStart {
 public:
  // `flags` are further POSIX_SPAWN_* flags; with POSIX_SPAWN_SETPGROUP the child leads a new
  // process group of its own.
  explicit CleanStart(short flags = 0) {
    posix_spawnattr_init(&attr_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    if (flags & POSIX_SPAWN_SETPGROUP) posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
  }
  ~CleanStart() { posix_spawnattr_destroy(&attr_); }
  CleanStart(const CleanStart&) = delete;
  CleanStart& operator=(const CleanStart&) = delete;

  const posix_spawnattr_t* Attributes() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace support::process
