// A named block of memory shared between processes of the machine (POSIX shared memory).
#pragma once

#include <cstddef>
#include <string>

namespace Sys {

class CSharedMem {
public:
    CSharedMem() = default;
    ~CSharedMem();
    CSharedMem(const CSharedMem&) = delete;
    CSharedMem& operator=(const CSharedMem&) = delete;

    // Writable: the block is made when missing, given the mode whatever the umask leaves, and sized.
    bool Create(const std::string& name, size_t size, unsigned mode);
    // Read-only: fails when the block is missing or smaller than size.
    bool OpenRead(const std::string& name, size_t size);
    void Close();
    void* Data() const { return m_data; }
    // Takes the name away; processes that mapped the block keep it.
    static void Remove(const std::string& name);

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace Sys
