// The host's own IPv4 addresses.
#pragma once

#include <cstdint>
#include <vector>

namespace Sys {
// The IPv4 addresses of the interfaces that are up, in network byte order, in the order the
// system lists them (loopback included).
std::vector<uint32_t> OwnIPv4Addresses();
} // namespace Sys
