// The growth passes of one development, laid out for the pass: the heads of the development in one
// block (a head that spawns gives its place to the child that stands first in its place in the
// list), and the growing heads of a pass in an array, in the order the axon list holds them. A pass first prepares (target check and sampling) every head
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

    // The heads in the axon list, each in a place of its own: a head that spawns leaves the list,
    // its children taking its place there in reverse order of their making (where the list puts
    // them), and the first of them in the list taking its place here. The list's order is each
    // head's successor, next_ (end after the last), from the first head at place 0.
    std::vector<CGrowing_Axon_Head> heads_;
    static constexpr std::int32_t end = -1;
    std::vector<std::int32_t> next_;
    std::vector<std::int32_t> growing_;   // the growing heads of the pass, in list order
    std::vector<std::int32_t> prepared_;  // the heads whose turn in the pass must prepare first
    std::vector<std::int32_t> next_growing_, next_prepared_;
};

template <class Visit>
void CGrowth_Passes::visit_tips(Visit visit) const
{
    for (std::int32_t h = heads_.empty() ? end : 0; h != end; h = next_[static_cast<std::size_t>(h)])
        visit(heads_[static_cast<std::size_t>(h)]);
}
