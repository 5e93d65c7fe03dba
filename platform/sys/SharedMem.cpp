/*
 * Maps named POSIX shared memory for one object at a time: the writing side makes and sizes the
 * block, the reading side maps an existing one without write access. Both drop the earlier mapping
 * first, so a failed call leaves the object empty. The name outlives the mappings until Remove
 * unlinks it.
 */
#include "platform/sys/SharedMem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sys {

CSharedMem::~CSharedMem()
{
    Close();
}

bool CSharedMem::Create(const std::string& name, size_t size, unsigned mode)
{
    Close();
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, mode_t(mode));
    if (fd < 0)
        return false;
    struct stat st {};
    const bool sized = fchmod(fd, mode_t(mode)) == 0 && fstat(fd, &st) == 0 &&
                       (size_t(st.st_size) == size || ftruncate(fd, off_t(size)) == 0);
    void* p = sized ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The mapping stays valid once its descriptor is closed.
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m_data = p;
    m_size = size;
    return true;
}

bool CSharedMem::OpenRead(const std::string& name, size_t size)
{
    Close();
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    // Touching mapped pages past the block's end would raise SIGBUS.
    const bool big = fstat(fd, &st) == 0 && size_t(st.st_size) >= size;
    void* p = big ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (p == MAP_FAILED)
        return false;
    m_data = p;
    m_size = size;
    return true;
}

void CSharedMem::Close()
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

void CSharedMem::Remove(const std::string& name)
{
    shm_unlink(name.c_str());
}

} // namespace Sys
