// The machine this process runs on, named as Go names platforms (the names release assets and
// the platform's telemetry use): "linux", "darwin", "windows"; "amd64", "arm64", "386", "arm".
#pragma once

#include <string>

namespace support::process {

// The operating system, lower-cased from uname(2) where there is one ("linux" if it fails).
std::string HostOSName();

// The processor architecture this executable was built for ("unknown" for others).
std::string HostArchName();

}  // namespace support::process
