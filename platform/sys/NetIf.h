// The host's own IPv4 addresses, and IPv4 addresses of host names.
#pragma once

#include <cstdint>
#include <vector>

namespace Sys {
// The IPv4 addresses of the interfaces that are up, in network byte order, in the order the
// system lists them (loopback included).
std::vector<uint32_t> OwnIPv4Addresses();

// One IPv4 adapter of this host: its address and netmask, first octet in the top byte.
struct Ipv4Adapter {
    uint32_t address = 0;
    uint32_t netmask = 0;
};

// The IPv4 adapters that are up, loopback left out, in the order the system lists them; empty when
// the list cannot be read. A list put in with SetIpv4AdaptersForTest replaces the system's.
std::vector<Ipv4Adapter> OwnIPv4Adapters();

// Tests put their own adapters in (the address checks depend on what the machine has); null goes
// back to the system's list. The list is copied.
void SetIpv4AdaptersForTest(const std::vector<Ipv4Adapter>* adapters);

// The first IPv4 address of a host name or dotted address, in network byte order, through the
// system's resolver (which may take seconds: never call it with a lock that a receive path
// waits for). False when the name has no IPv4 address.
bool ResolveIPv4(const char* host, uint32_t& addr);

// A dotted IPv4 address "A.B.C.D" (four decimal octets, nothing else), in network byte order,
// without the resolver: what a user types where an address and no name belongs. False, and addr
// left alone, for anything else.
bool ParseIPv4(const char* text, uint32_t& addr);
} // namespace Sys
