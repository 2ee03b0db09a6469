// A free list of equal-sized slots for the many small, short-lived objects that a development creates
// and destroys (axon heads and list nodes). Slots are carved from blocks that stay with the process,
// so once the first developments have run, later ones allocate nothing from the system.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include <sanitizer/asan_interface.h>

template <std::size_t Size, std::size_t Align>
class CObject_Pool {
public:
    // A slot for one object; never null (std::bad_alloc when the system is out of memory).
    void *take()
    {
        if (free_ == nullptr) add_block();
        Slot *slot = free_;
        ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
        free_ = slot->next;
        // The next take reads that slot's link, and its object is about to be built there: fetch it
        // now, while this slot's object is being built. (A null pointer is never fetched from.)
        __builtin_prefetch(free_, 1);
        ++in_use_;
        return slot;
    }

    // Returns a slot taken from this pool. Under the address sanitizer a returned slot is poisoned,
    // so a use after destruction is still reported as it would be for heap memory.
    void give_back(void *p)
    {
        Slot *slot = static_cast<Slot *>(p);
        slot->next = free_;
        free_ = slot;
        --in_use_;
        ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
    }

    // Number of slots currently taken.
    std::size_t in_use() const { return in_use_; }

private:
    union Slot {
        Slot *next;
        alignas(Align) unsigned char bytes[Size];
    };
    static constexpr std::size_t slots_per_block = 4096;

    // Threads a new block's slots onto the free list, first slot first.
    void add_block()
    {
        blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(slots_per_block));
        Slot *block = blocks_.back().get();
        for (std::size_t i = slots_per_block; i-- > 0;) {
            block[i].next = free_;
            free_ = &block[i];
            ASAN_POISON_MEMORY_REGION(&block[i], sizeof(Slot));
        }
    }

    Slot *free_ = nullptr;
    std::size_t in_use_ = 0;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
};
