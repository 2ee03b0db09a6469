// Zeroed memory for a large table that is read and written all over from the start: mapped whole at
// once, in huge pages where the system grants them, so that its first touches take no page fault
// each and its lookups few page-table walks. Without huge pages (or on a kernel that cannot map a
// block ahead) the memory is the same, zeroed, in ordinary pages.
#pragma once

#include <cstddef>

class CHuge_Block {
public:
    // At least `bytes` zeroed bytes, aligned to a huge page; std::bad_alloc when they cannot be mapped.
    explicit CHuge_Block(std::size_t bytes);
    ~CHuge_Block();
    CHuge_Block(const CHuge_Block &) = delete;
    CHuge_Block &operator=(const CHuge_Block &) = delete;

    void *data() const { return data_; }
    // The bytes mapped: `bytes` rounded up to a whole number of huge pages.
    std::size_t size() const { return size_; }

    static constexpr std::size_t huge_page = std::size_t{2} << 20;

private:
    void *data_;
    std::size_t size_;
};
