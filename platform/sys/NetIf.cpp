// The host's own IPv4 addresses through getifaddrs, and host names through getaddrinfo.
#include "platform/sys/NetIf.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <optional>

namespace {
// Lists the IPv4 addresses of the interfaces that are up, and turns host names or dotted text into
// addresses. A list set for tests replaces the result of OwnIPv4Adapters alone, under one lock.
// Adapters carry host byte order; the other functions give network order.
std::mutex g_testAdaptersLock;
// An empty list that is set means no adapters; only an unset one leads to the system's interfaces.
std::optional<std::vector<Sys::Ipv4Adapter>> g_testAdapters;

uint32_t HostOrder(const sockaddr* sa)
{
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}
} // namespace

std::vector<uint32_t> Sys::OwnIPv4Addresses()
{
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        out.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<Sys::Ipv4Adapter> Sys::OwnIPv4Adapters()
{
    {
        // The copy is made under the lock, which is released before the system is asked.
        std::lock_guard<std::mutex> lock(g_testAdaptersLock);
        if (g_testAdapters)
            return *g_testAdapters;
    }
    std::vector<Ipv4Adapter> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface can have no address at all, so null is tested before the family. Loopback
        // is left out here, unlike in OwnIPv4Addresses.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        Ipv4Adapter a;
        a.address = HostOrder(i->ifa_addr);
        a.netmask = i->ifa_netmask ? HostOrder(i->ifa_netmask) : 0;
        out.push_back(a);
    }
    ::freeifaddrs(list);
    return out;
}

void Sys::SetIpv4AdaptersForTest(const std::vector<Ipv4Adapter>* adapters)
{
    std::lock_guard<std::mutex> lock(g_testAdaptersLock);
    if (adapters)
        g_testAdapters = *adapters;
    else
        g_testAdapters.reset();
}

bool Sys::ResolveIPv4(const char* host, uint32_t& addr)
{
    if (!host || !*host)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from repeating each address per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        if (res)
            ::freeaddrinfo(res);
        return false;
    }
    // Only the first address is taken when the name has several.
    addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(res);
    return true;
}

bool Sys::ParseIPv4(const char* text, uint32_t& addr)
{
    in_addr a{};
    if (!text || ::inet_pton(AF_INET, text, &a) != 1)
        return false;
    addr = a.s_addr;
    return true;
}
