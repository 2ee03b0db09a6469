// The growth passes of one development, laid out for the pass: every head of the development in
// one block, in the order the heads were made, and the growing heads of a pass in an array, in the
// order the axon list holds them. A pass first prepares (target check and sampling) every head
// whose turn reads something new, one after another without waiting for draws, then gives every
// head its attempts in list order. The draws, the spawns, the order of the heads and the tips left
// are those of the passes over the axon list.
#pragma once

#include <cstdint>
#include <vector>

#include "growingaxonhead.h"

class CGrowing_Axon_List;
class CGrowing_Grid;

class CGrowth_Passes final {
public:
    // Grows the heads of `list` (its first heads, in list order, which it loses) pass by pass until
    // no head grows any more. The heads left then are the tips. The room stays for the next
    // development.
    void grow(CGrowing_Axon_List &list, CGrowing_Grid &grid);

    // Visits every tip in list order: the heads the axon list would hold after the same passes.
    template <class Visit>
    void visit_tips(Visit visit) const;

    // Puts a copy of every tip into `list`, which must be empty, in list order.
    void copy_tips(CGrowing_Axon_List &list) const;

private:
    // One pass; false when no head is growing after it (the pass over the list returns false).
    bool pass(CGrowing_Grid &grid);

    std::vector<CGrowing_Axon_Head> heads_;  // every head of the development, in the order made
    // The axon list's order, beside heads_: each head's successor (end after the last), a head that
    // spawned staying in it, as a node only, with its children behind it in reverse order of their
    // making, which is where the list puts them.
    static constexpr std::int32_t end = -1;
    struct Link {
        std::int32_t next;
        std::int32_t spawned;  // 1 for a head that spawned, which is no tip
    };
    std::vector<Link> links_;
    std::int32_t first_heads_ = 0;           // the heads taken from the list, which begin heads_
    std::vector<std::int32_t> growing_;      // the growing heads of the pass, in list order
    std::vector<std::int32_t> prepared_;     // the heads whose turn in the pass must prepare first
    std::vector<std::int32_t> next_growing_, next_prepared_;
    std::size_t spawned_ = 0;  // the heads that spawned
};

template <class Visit>
void CGrowth_Passes::visit_tips(Visit visit) const
{
    for (std::int32_t h = first_heads_ > 0 ? 0 : end; h != end; h = links_[static_cast<std::size_t>(h)].next)
        if (!links_[static_cast<std::size_t>(h)].spawned) visit(heads_[static_cast<std::size_t>(h)]);
}
