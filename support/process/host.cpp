/*
 * Gives the names of the operating system and processor: Windows, macOS and the processor are
 * settled when the code is compiled, other systems are asked through uname(2) at run time.
 */
#include "support/process/host.h"

#if !defined(_WIN32)
#include <sys/utsname.h>
#endif

#include <cctype>

namespace support::process {

std::string HostOSName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#else
  utsname u{};
  if (uname(&u) != 0) return "linux";
  std::string s = u.sysname;
  // The cast matters because tolower takes no negative values except EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
#endif
}

std::string HostArchName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

}  // namespace support::process
