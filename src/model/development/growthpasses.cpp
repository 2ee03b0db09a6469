#include "growthpasses.h"

#include <algorithm>
#include <bit>

#include "growingaxonlist.h"
#include "growinggrid.h"

void CGrowth_Passes::grow(CGrowing_Axon_List &list, CGrowing_Grid &grid)
{
    // The first heads, each still to prepare for its first turn, in list order; the list's nodes go.
    heads_.clear();
    links_.clear();
    growing_.clear();
    prepared_.clear();
    while (CGrowing_Axon_List *node = list.get_next()) {
        const auto index = static_cast<std::int32_t>(heads_.size());
        heads_.push_back(*node->get_head());
        links_.push_back(Link{index + 1, 0});
        growing_.push_back(index);
        prepared_.push_back(index);
        delete node;
    }
    first_heads_ = static_cast<std::int32_t>(heads_.size());
    if (!links_.empty()) links_.back().next = end;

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

    // Room for every child the pass can make, so that no head moves while the pass runs (growing by
    // doubling, so that the heads are moved only a few times in a development), and for the next
    // pass's lists.
    constexpr std::size_t most = CGrowing_Axon_Head::direction_count;
    const std::size_t room = heads_.size() + most * growing_.size();
    if (room > heads_.capacity()) heads_.reserve(std::max(room, 2 * heads_.capacity()));
    if (room > links_.size()) links_.resize(std::max(room, 2 * links_.size()));
    const std::size_t list_room = most * growing_.size();
    if (list_room > next_growing_.size()) {
        next_growing_.resize(list_room);
        next_prepared_.resize(list_room);
    }

    // The turns in list order; each child goes directly behind its parent in the order of the list.
    std::int32_t *const next_growing = next_growing_.data();
    std::int32_t *const next_prepared = next_prepared_.data();
    std::size_t growing = 0, prepared = 0;
    for (const std::int32_t h : growing_) {
        CGrowing_Axon_Head &head = heads_[static_cast<std::size_t>(h)];
        Link &link = links_[static_cast<std::size_t>(h)];
        const unsigned spawns = head.attempts(grid);
        const auto first = static_cast<std::int32_t>(heads_.size());
        for (unsigned rest = spawns; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest);
            head.claim(grid, d);
            const auto child = static_cast<std::int32_t>(heads_.size());
            heads_.emplace_back(head, d);
            links_[static_cast<std::size_t>(child)] = Link{link.next, 0};
            link.next = child;
        }
        const int result = head.finish(spawns != 0);

        // The children stand in the head's place, in reverse order of their making, each to prepare
        // for its first turn; a head that spawned nothing and still grows keeps its place.
        if (result > 0) {
            for (auto child = static_cast<std::int32_t>(heads_.size()); child-- > first;) {
                next_growing[growing++] = child;
                next_prepared[prepared++] = child;
            }
        } else if (result < 0) {
            next_growing[growing++] = h;
            if (head.prepare_again) next_prepared[prepared++] = h;
        }
        link.spawned = result > 0;
        spawned_ += result > 0;
    }
    growing_.assign(next_growing, next_growing + growing);
    prepared_.assign(next_prepared, next_prepared + prepared);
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
