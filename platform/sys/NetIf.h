// The host's own IPv4 addresses, and IPv4 addresses of host names.
#pragma once

#include <cstdint>
#include <vector>

namespace Sys {
// The IPv4 addresses of the interfaces that are up, in network byte order, in the order the
// system lists them (loopback included).
std::vector<uint32_t> OwnIPv4Addresses();

// The first IPv4 address of a host name or dotted address, in network byte order, through the
// system's resolver (which may take seconds: never call it with a lock that a receive path
// waits for). False when the name has no IPv4 address.
bool ResolveIPv4(const char* host, uint32_t& addr);
} // namespace Sys
