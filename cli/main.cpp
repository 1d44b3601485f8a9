// Entry point of the vantorel executable.
#include <cstdio>
#include <cstring>

#ifndef VANTOREL_VERSION
#define VANTOREL_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      std::printf("vantorel version %s\n", VANTOREL_VERSION);
      return 0;
    }
  }
  std::printf("Usage: vantorel [--version]\n\nvantorel turns API descriptions into SDKs and offers the document\nutilities API producers need. Commands arrive with the next releases.\n");
  return argc > 1 ? 1 : 0;
}
