#include "growingaxonlist.h"

#include "base/objectpool.h"
#include "growingaxonhead.h"

CGrowing_Axon_List::Totals CGrowing_Axon_List::totals_;

namespace {

using Pool = CObject_Pool<sizeof(CGrowing_Axon_List), alignof(CGrowing_Axon_List)>;

// Constant-initialized: no guard on the way to it.
constinit Pool nodes;

}  // namespace

void *CGrowing_Axon_List::operator new(std::size_t) { return nodes.take(); }

void CGrowing_Axon_List::operator delete(void *p) { nodes.give_back(p); }

CGrowing_Axon_List::CGrowing_Axon_List(CGrowing_Axon_List *next, CGrowing_Axon_List *previous,
                                       CGrowing_Axon_Head *head)
    : next(next), previous(previous), head(head)
{
    if (next != nullptr) next->previous = this;
    if (previous != nullptr) {
        previous->next = this;
        join_growing_chain();
    }
}

void CGrowing_Axon_List::join_growing_chain()
{
    // Behind the nearest chain member at or before this node in the list, which keeps the chain in
    // list order. Growth only inserts behind a node that is growing, so the search stops at once.
    CGrowing_Axon_List *before = previous;
    while (!before->in_growing_chain()) before = before->previous;
    previous_growing = before;
    next_growing = before->next_growing;
    if (next_growing != nullptr) next_growing->previous_growing = this;
    before->next_growing = this;
}

void CGrowing_Axon_List::leave_growing_chain()
{
    if (previous_growing == nullptr) return;
    previous_growing->next_growing = next_growing;
    if (next_growing != nullptr) next_growing->previous_growing = previous_growing;
    previous_growing = nullptr;
    next_growing = nullptr;
}

CGrowing_Axon_List::~CGrowing_Axon_List()
{
    // A member node: close the gap it leaves, then destroy its head.
    if (previous != nullptr) {
        leave_growing_chain();
        previous->next = next;
        if (next != nullptr) next->previous = previous;
        delete head;
        return;
    }
    // The sentinel: each destroyed node unlinks itself, so `next` moves on until the list is empty.
    // A loop, not a chain of destructors, since the list can hold one node per grid point.
    release_all([](const CGrowing_Axon_Head &) {});
}

void CGrowing_Axon_List::insert(CGrowing_Axon_Head *head) { new CGrowing_Axon_List(next, this, head); }

void CGrowing_Axon_List::insert_end(CGrowing_Axon_Head *head)
{
    CGrowing_Axon_List *last = this;
    while (last->next != nullptr) last = last->next;
    last->insert(head);
}

bool CGrowing_Axon_List::grow(CGrowing_Grid &grid)
{
    ++totals_.passes;
    // Only the heads in the growing chain can do anything in their turn; the others have stopped.
    CGrowing_Axon_List *node = this;
    while (node != nullptr && !node->in_growing_chain()) node = node->next;

    bool active = false;
    while (node != nullptr) {
        // The successor is taken before the turn: heads spawned in the turn go in between, and have
        // their first turn in the next pass.
        CGrowing_Axon_List *successor = node->next_growing;
        // A turn is long enough to bring the next head, and the node after it, into the cache.
        if (successor != nullptr) {
            __builtin_prefetch(successor->next_growing);
            __builtin_prefetch(successor->head);
        }
        const int result = node->head != nullptr ? node->head->grow(grid, node) : 0;
        if (result != 0) active = true;
        if (result > 0) {
            // A head that spawned is replaced by its children; the node goes, and its head with it.
            delete node;
        } else if (result == 0 && node->head != nullptr) {
            node->leave_growing_chain();
        }
        node = successor;
    }
    return active;
}
