// A WASI command for the engine layer's tests; the first argument picks what it does.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  // Without an argument the mode is the empty string, which matches no branch and ends in the
  // unknown mode message with status 2.
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "cat") == 0) {  // standard input to standard output, upper-cased
    // An int, so that EOF stays distinct from the byte 255.
    int c;
    while ((c = getchar()) != EOF) putchar(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return 0;
  }
  if (strcmp(mode, "args") == 0) {
    for (int i = 0; i < argc; ++i) printf("[%s]", argv[i]);
    printf("\n");
    // The exit status counts the program name too: "args x" gives 3.
    return argc;
  }
  if (strcmp(mode, "fail") == 0) {
    fprintf(stderr, "something went wrong\n");
    exit(7);
  }
  if (strcmp(mode, "open") == 0) {
    FILE* f = fopen("/etc/passwd", "r");
    if (f) {
      printf("opened\n");
      return 0;
    }
    fprintf(stderr, "refused: %s\n", strerror(errno));
    return 1;
  }
  if (strcmp(mode, "misc") == 0) {  // clocks, random bytes and the environment
    struct timespec real, mono;
    unsigned char a[16] = {0}, b[16] = {0};
    int clocks = clock_gettime(CLOCK_REALTIME, &real) == 0 && clock_gettime(CLOCK_MONOTONIC, &mono) == 0 &&
                 real.tv_sec > 1600000000;
    // Both draws must succeed and differ, so a source that repeats its bytes reports "bad".
    int random = getentropy(a, sizeof a) == 0 && getentropy(b, sizeof b) == 0 && memcmp(a, b, sizeof a) != 0;
    const char* home = getenv("HOME");
    printf("clocks %s, random %s, HOME=%s\n", clocks ? "ok" : "bad", random ? "ok" : "bad", home ? home : "(none)");
    return 0;
  }
  if (strcmp(mode, "spin") == 0) {
    // The volatile counter keeps the endless loop from being optimised away, and unsigned overflow
    // wraps.
    volatile unsigned n = 0;
    for (;;) ++n;
  }
  fprintf(stderr, "unknown mode %s\n", mode);
  return 2;
}
