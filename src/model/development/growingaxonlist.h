// The list of the axon heads of one development: a doubly linked list whose first node, a sentinel
// held by the development driver, owns the member nodes, each of which owns its head. The cells put
// their first heads here; the driver's passes run in CGrowth_Passes, which takes them and, for a
// watching tool, puts the tips back.
#pragma once

#include <cstddef>
#include <cstdint>

class CGrowing_Axon_Head;
class CGrowing_Grid;

class CGrowing_Axon_List final {
public:
    // An empty sentinel.
    CGrowing_Axon_List() = default;
    // A member node holding `head`, linked in between `previous` and `next`.
    CGrowing_Axon_List(CGrowing_Axon_List *next, CGrowing_Axon_List *previous, CGrowing_Axon_Head *head);
    // A member node unlinks itself and destroys its head; the sentinel destroys every member node.
    ~CGrowing_Axon_List();
    CGrowing_Axon_List(const CGrowing_Axon_List &) = delete;
    CGrowing_Axon_List &operator=(const CGrowing_Axon_List &) = delete;

    // Links a node holding `head` directly behind this node.
    void insert(CGrowing_Axon_Head *head);
    // Links a node holding `head` at the end of the list.
    void insert_end(CGrowing_Axon_Head *head);
    // Destroys every node behind this sentinel in list order, as the sentinel's destruction does,
    // each once `visit` has seen its head: one walk for a last look at the heads and the tear-down.
    template <class Visit>
    void release_all(Visit visit)
    {
        while (next != nullptr) {
            visit(static_cast<const CGrowing_Axon_Head &>(*next->head));
            delete next;
            ++totals_.tips_released;
        }
    }

    CGrowing_Axon_List *get_next() const { return next; }
    CGrowing_Axon_Head *get_head() const { return head; }

    // Member nodes come from a pool kept between developments.
    static void *operator new(std::size_t size);
    static void operator delete(void *p);

    // Running totals over the whole process, for the development benchmark: growth passes run, and
    // the axon tips left when a development ends (member nodes destroyed by a sentinel, and the
    // tips of CGrowth_Passes, which keeps these totals too).
    struct Totals {
        std::uint64_t passes = 0;
        std::uint64_t tips_released = 0;
    };
    static const Totals &totals() { return totals_; }

    // ---- For the tests only: nothing in the programs uses these. ----
    CGrowing_Axon_List *get_previous() const { return previous; }
    // One growth pass over the list itself, the plain form of a pass of CGrowth_Passes: every head
    // from this node on has one turn, in list order. True if any head spawned or is still growing.
    bool grow(CGrowing_Grid &grid);

private:
    friend class CGrowth_Passes;
    static Totals totals_;

    // The growing chain: a second list through the sentinel and those member nodes whose heads may
    // still grow, in list order. A head that has stopped never grows again and its turns change
    // nothing, so a pass walks only this chain and drops the nodes whose heads stop. Every node
    // with a growing head is in the chain; a stopped one may linger until the next pass visits it.
    bool in_growing_chain() const { return previous == nullptr || previous_growing != nullptr; }
    void join_growing_chain();
    void leave_growing_chain();

    CGrowing_Axon_List *next = nullptr;
    CGrowing_Axon_List *previous = nullptr;
    CGrowing_Axon_Head *head = nullptr;  // owned; null in the sentinel
    CGrowing_Axon_List *next_growing = nullptr;
    CGrowing_Axon_List *previous_growing = nullptr;  // null in the sentinel and outside the chain
};
