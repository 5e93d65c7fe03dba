// Watcher of the host's IPv4 address table (netlink), stoppable.
#pragma once

#include <functional>
#include <memory>

// Calls its function once, on its own thread, at the first change of the host's IPv4 address
// table after Start, and then ends. Stop ends it at any time and joins the thread.
class CNetWatch {
public:
    CNetWatch();
    ~CNetWatch();
    CNetWatch(const CNetWatch&) = delete;
    CNetWatch& operator=(const CNetWatch&) = delete;

    // False when the address notifications cannot be subscribed to or a watch already runs.
    bool Start(std::function<void()> onChange);
    void Stop();
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
