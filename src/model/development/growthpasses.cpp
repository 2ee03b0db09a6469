#include "growthpasses.h"

#include <algorithm>
#include <bit>

#include "growingaxonlist.h"
#include "growinggrid.h"

void CGrowth_Passes::grow(CGrowing_Axon_List &list, CGrowing_Grid &grid)
{
    // The first heads, each still to prepare for its first turn; the list's nodes go.
    heads_.clear();
    children_.clear();
    growing_.clear();
    prepared_.clear();
    while (CGrowing_Axon_List *node = list.get_next()) {
        const auto index = static_cast<std::int32_t>(heads_.size());
        heads_.push_back(*node->get_head());
        growing_.push_back(index);
        prepared_.push_back(index);
        delete node;
    }
    first_heads_ = static_cast<std::int32_t>(heads_.size());
    children_.resize(heads_.size(), Children{0, 0});

    // The driver's passes: until one leaves no head growing. Every head that never spawned is a tip.
    spawned_ = 0;
    while (pass(grid)) {
    }
    CGrowing_Axon_List::totals_.tips_released += heads_.size() - spawned_;
}

bool CGrowth_Passes::pass(CGrowing_Grid &grid)
{
    ++CGrowing_Axon_List::totals_.passes;

    // What the turns read that no turn changes: the target checks and the samplings, one head after
    // another, none waiting on a draw or an attempt.
    for (const std::int32_t h : prepared_) {
        CGrowing_Axon_Head &head = heads_[static_cast<std::size_t>(h)];
        head.prepare_again = head.prepare(grid);
    }

    // Room for every child the pass can make, so that no head moves while the pass runs; growing by
    // doubling, so that the heads are moved only a few times in a development.
    const std::size_t room = heads_.size() + CGrowing_Axon_Head::direction_count * growing_.size();
    if (room > heads_.capacity()) heads_.reserve(std::max(room, 2 * heads_.capacity()));
    next_growing_.clear();
    next_prepared_.clear();
    for (const std::int32_t h : growing_) {
        CGrowing_Axon_Head &head = heads_[static_cast<std::size_t>(h)];
        const unsigned spawns = head.attempts(grid);
        const auto first = static_cast<std::int32_t>(heads_.size());
        for (unsigned rest = spawns; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest);
            head.claim(grid, d);
            heads_.emplace_back(head, d);
        }
        const int result = head.finish(spawns != 0);
        if (result > 0) {
            // The children stand in the head's place, in reverse order of their making; each
            // prepares for its first turn.
            ++spawned_;
            children_[static_cast<std::size_t>(h)] = Children{first, static_cast<std::int32_t>(heads_.size()) - first};
            for (auto child = static_cast<std::int32_t>(heads_.size()); child-- > first;) {
                next_growing_.push_back(child);
                next_prepared_.push_back(child);
            }
        } else if (result < 0) {
            next_growing_.push_back(h);
            if (head.prepare_again) next_prepared_.push_back(h);
        }
    }
    children_.resize(heads_.size(), Children{0, 0});
    growing_.swap(next_growing_);
    prepared_.swap(next_prepared_);
    return !growing_.empty();
}

void CGrowth_Passes::copy_tips(CGrowing_Axon_List &list) const
{
    // The list counts the tips as it lets them go, so these passes no longer do.
    CGrowing_Axon_List *last = &list;
    visit_tips([&last](const CGrowing_Axon_Head &head) {
        last->insert(new CGrowing_Axon_Head(head));
        last = last->get_next();
        --CGrowing_Axon_List::totals_.tips_released;
    });
}
