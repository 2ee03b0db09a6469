#include "huge_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

CHuge_Block::CHuge_Block(std::size_t bytes) : size_((bytes + huge_page - 1) / huge_page * huge_page)
{
    // One huge page more than the block, then the ends cut off that lie outside an aligned block.
    const std::size_t mapped = size_ + huge_page;
    void *p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) munmap(p, aligned - start);
    const std::uintptr_t end = aligned + size_;
    if (start + mapped > end) munmap(reinterpret_cast<void *>(end), start + mapped - end);
    data_ = reinterpret_cast<void *>(aligned);
    // Both only hints: a kernel without them leaves ordinary pages, mapped as they are first touched.
#ifdef MADV_HUGEPAGE
    madvise(data_, size_, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(data_, size_, MADV_POPULATE_WRITE);
#endif
}

CHuge_Block::~CHuge_Block() { munmap(data_, size_); }
