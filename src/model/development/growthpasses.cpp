#include "growthpasses.h"

#include <algorithm>
#include <bit>

#include "growingaxonlist.h"
#include "growinggrid.h"

void CGrowth_Passes::grow(CGrowing_Axon_List &list, CGrowing_Grid &grid)
{
    // The first heads, each still to prepare for its first turn, in list order; the list's nodes go.
    heads_.clear();
    next_.clear();
    growing_.clear();
    prepared_.clear();
    while (CGrowing_Axon_List *node = list.get_next()) {
        const auto index = static_cast<std::int32_t>(heads_.size());
        heads_.push_back(*node->get_head());
        next_.push_back(index + 1);
        growing_.push_back(index);
        prepared_.push_back(index);
        delete node;
    }
    if (!next_.empty()) next_.back() = end;

    // The driver's passes: until one leaves no head growing. The heads left are the tips.
    while (pass(grid)) {
    }
    CGrowing_Axon_List::totals_.tips_released += heads_.size();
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
    if (room > next_.size()) next_.resize(std::max(room, 2 * next_.size()));
    const std::size_t list_room = most * growing_.size();
    if (list_room > next_growing_.size()) {
        next_growing_.resize(list_room);
        next_prepared_.resize(list_room);
    }

    // The turns in list order.
    std::int32_t *const next_growing = next_growing_.data();
    std::int32_t *const next_prepared = next_prepared_.data();
    std::size_t growing = 0, prepared = 0;
    CDrand48_Lease::Run draws;
    for (const std::int32_t h : growing_) {
        CGrowing_Axon_Head &head = heads_[static_cast<std::size_t>(h)];
        const unsigned spawns = head.attempts(grid, draws);
        if (spawns == 0) {
            // A head that spawned nothing and still grows keeps its place.
            if (head.finish(false) < 0) {
                next_growing[growing++] = h;
                if (head.prepare_again) next_prepared[prepared++] = h;
            }
            continue;
        }

        // The children in the head's place, in reverse order of their making, each to prepare for
        // its first turn: each one made goes in front of those made before it, and the last one
        // into the head's own place, once the others are made from the head.
        std::int32_t behind = next_[static_cast<std::size_t>(h)];
        const int last = 31 - std::countl_zero(spawns);
        int children = 1;
        for (unsigned rest = spawns; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest);
            head.claim(grid, d);
            if (d == last) break;
            const auto child = static_cast<std::int32_t>(heads_.size());
            heads_.emplace_back(head, d);
            next_[static_cast<std::size_t>(child)] = behind;
            behind = child;
            ++children;
        }
        next_[static_cast<std::size_t>(h)] = behind;
        head.become_child(last);
        for (std::int32_t child = h; children-- > 0; child = next_[static_cast<std::size_t>(child)]) {
            next_growing[growing++] = child;
            next_prepared[prepared++] = child;
        }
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
