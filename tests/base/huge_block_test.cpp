/*
 * Checks that a block is zeroed, starts on a huge page boundary and has a size rounded up to whole
 * huge pages, and that two live blocks can be filled without touching each other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/huge_block.h"

TEST(HugeBlock, ZeroedAlignedAndWholeHugePages)
{
    // One byte, an exact page and one byte over it cover both sides of the rounding.
    const std::size_t sizes[] = {1, CHuge_Block::huge_page, CHuge_Block::huge_page + 1, 9'203'712};
    for (const std::size_t bytes : sizes) {
        CHuge_Block block(bytes);
        EXPECT_EQ(block.size() % CHuge_Block::huge_page, 0u) << bytes;
        EXPECT_GE(block.size(), bytes);
        EXPECT_LT(block.size() - bytes, CHuge_Block::huge_page);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % CHuge_Block::huge_page, 0u) << bytes;
        const auto *bytes_of = static_cast<const unsigned char *>(block.data());
        // A stride of 4093 lands three bytes earlier in each successive 4096-byte page, so the
        // samples vary in offset; the last byte is checked apart because the stride may miss it.
        for (std::size_t i = 0; i < block.size(); i += 4093) ASSERT_EQ(bytes_of[i], 0) << bytes << " at " << i;
        EXPECT_EQ(bytes_of[block.size() - 1], 0);
    }
}

TEST(HugeBlock, BlocksAreWritableAndApart)
{
    // Both blocks are filled before either is read, so an overlap would show up as the wrong
    // pattern.
    CHuge_Block a(3 * CHuge_Block::huge_page / 2), b(100);
    std::memset(a.data(), 0xA5, a.size());
    std::memset(b.data(), 0x5A, b.size());
    const auto *pa = static_cast<const unsigned char *>(a.data());
    const auto *pb = static_cast<const unsigned char *>(b.data());
    for (std::size_t i = 0; i < a.size(); i += 4096) ASSERT_EQ(pa[i], 0xA5) << i;
    for (std::size_t i = 0; i < b.size(); i += 4096) ASSERT_EQ(pb[i], 0x5A) << i;
    EXPECT_EQ(pa[a.size() - 1], 0xA5);
}
