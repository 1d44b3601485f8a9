// For the facade's tests: one `mirl::Push` in a process of its own, so that a real SIGINT can
// stop it. Arguments: the server directory and the profile path. The process's interrupt
// handler is installed as the program's own is (temporary files removed, exit 130).
#include <cstdio>
#include <string>

#include "cli/internal/mirl/mirl.h"
#include "support/fs/interrupt.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  support::fs::InstallInterruptCleanup();
  cli::mirl::Bindings b = cli::mirl::DefaultBindings();
  b.ProfilePath = [p = std::string(argv[2])] { return support::Result<std::string>(p); };
  cli::mirl::Bind(b);
  std::printf("ready\n");
  std::fflush(stdout);
  auto pushed = cli::mirl::Push(support::Background(), argv[1], "");
  if (!pushed) {
    std::fprintf(stderr, "%s\n", pushed.error().Message().c_str());
    return 1;
  }
  std::printf("%s\n", pushed->URL.c_str());
  return 0;
}
