// Pages made ready ahead: every page of the block is resident afterwards, its bytes still zero, and
// nothing outside it is written.
#include "platform/sys/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

size_t ResidentPages(uint8_t* base, size_t bytes)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (::mincore(base, bytes, in.data()) != 0)
        return 0;
    size_t resident = 0;
    for (unsigned char c : in)
        resident += c & 1;
    return resident;
}

} // namespace

TEST(PopulatePages, EveryPageOfTheBlockIsResidentAndItsBytesStayZero)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t bytes = 2048 * page;
    auto* base =
        static_cast<uint8_t*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(ResidentPages(base, bytes), 0u) << "a fresh mapping has no pages yet";
    // A block that begins and ends inside a page, with a neighbour's byte before it and after it.
    base[10] = 0xAB;
    base[bytes - 10] = 0xCD;
    uint8_t* block = base + 100;
    const size_t length = bytes - 200;

    Sys::PopulatePages(block, length);

    EXPECT_EQ(ResidentPages(base, bytes), bytes / page);
    size_t nonZero = 0;
    for (size_t i = 0; i < length; ++i)
        nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_EQ(base[10], 0xAB);
    EXPECT_EQ(base[bytes - 10], 0xCD);
    ::munmap(base, bytes);
}
