// The cells of a controller while it develops, each at a point of the growth grid: cells with an
// axon decode their growth behaviour from a 61-bit genome field and put the first head of their axon
// into the axon list; cells with a dendrite turn the axon tips around them into a row of weights.
#pragma once

#include <vector>

#include "model/3dpoint.h"
#include "model/MyBitString.h"
#include "model/settings.h"

class CGrowing_Axon_Cell;
class CGrowing_Axon_Head;
class CGrowing_Axon_List;
class CGrowth_Passes;

class CGrowing_Cell {
public:
    CGrowing_Cell(C3dpoint position, int number) : position(position), number(number) {}
    int get_number() const { return number; }

protected:
    C3dpoint position;
    int number;  // cell number 0..15, also the row and column of the weight matrix
};

// A receiving cell: wheels, and the receiving side of neurons.
class CGrowing_Dentrite_Cell : public CGrowing_Cell {
public:
    static constexpr int row_length = 16;

    // What a receiving cell reads of an axon tip, in the list's order. Every receiving cell reads
    // every tip, so the tips are gathered from the list once for all of them.
    struct Tip {
        const CGrowing_Axon_Cell *home;
        int home_number;
        float g;  // 1 - 0.01 * distance_to_home, at least 0: the weight the axon's length leaves
        int x;
        int y;
        int z;
    };
    static std::vector<Tip> gather_tips(const CGrowing_Axon_List &list);
    // The same into `tips`, in place of what it held: a vector used again keeps its room.
    static void gather_tips(const CGrowing_Axon_List &list, std::vector<Tip> &tips);
    // The tips of passes laid out in arrays, in list order, into `tips` in place of what it held.
    static void gather_tips(const CGrowth_Passes &growth, std::vector<Tip> &tips);

    CGrowing_Dentrite_Cell(C3dpoint position, int number) : CGrowing_Cell(position, number) {}

    // Rewrites `weights_row` (16 entries, zero on entry) with the normalised, signed weights from the
    // axon tips in `list`, indexed by the sending cell's number. One draw per tip.
    void get_weight_vector(float *weights_row, CGrowing_Axon_List &list);
    // The same from the tips gathered from the list.
    void get_weight_vector(float *weights_row, const std::vector<Tip> &tips);
    // What get_weight_vector gives and draws for each of the `count` cells in turn, cell i filling
    // rows[i]. When no tip's sign depends on its draw (every home's inhibitory threshold is 0 or at
    // least 1, as the raw reading's whole numbers are, and a draw lies in [0, 1)), the draws are
    // skipped over in one step and the cells take the tips side by side; otherwise each cell draws
    // for its tips in turn.
    static void get_weight_vectors(CGrowing_Dentrite_Cell *const *cells, float *const *rows, int count,
                                   const std::vector<Tip> &tips);

    // ---- For the tests only: nothing in the programs uses these. ----
    // The tips of a list into `tips`, the list destroying each node and head once its tip is taken:
    // the list is left empty, and its tear-down needs no walk of its own.
    static void take_tips(CGrowing_Axon_List &list, std::vector<Tip> &tips);

private:
    // What a receiving cell reads of `head`.
    static Tip tip_of(const CGrowing_Axon_Head &head);
    // The row's own entry cleared, then the row scaled to absolute values adding up to 1.
    void finish_row(float *weights_row) const;
    // A tip's term in this cell's row, with the tip's sign.
    double term(const Tip &tip, double sign) const;
};

// A sending cell: sensors, and the sending side of neurons.
class CGrowing_Axon_Cell : public CGrowing_Cell {
public:
    static constexpr int target_count = 4;

    // Decodes the axon cell field and appends the axon's first head, at `position`, to `list`;
    // `reading` turns the field's inhibitory value into the threshold a draw is compared with.
    CGrowing_Axon_Cell(MyBitString field, C3dpoint position, int number, CGrowing_Axon_List &list,
                       Inhibitory_Reading reading = Inhibitory_Reading::raw);

    int get_substance_from_substances_to_follow(int i) const { return substances_to_follow[i]; }
    float get_threshold_from_substances_to_follow(int i) const { return thresholds[i]; }
    float get_hairiness() const { return hairiness; }
    int get_max_inactive_turns() const { return max_inactive_turns; }
    // Not a plain getter: every call makes one draw of the generator, and the draw order of a
    // development counts on each call. True when the draw is below the inhibitory threshold. Under
    // the raw reading any field value of 1 or more therefore always answers true, a value of 0
    // always false.
    bool get_inhibitory() const;
    // Whether get_inhibitory() answers the same whatever the draw: a threshold of 0 or at least 1.
    bool sign_is_certain() const { return inhibitory == 0.0 || inhibitory >= 1.0; }
    // The sign get_inhibitory() gives when sign_is_certain(): -1 for an inhibitory cell, else +1.
    double inhibitory_sign() const { return inhibitory >= 1.0 ? -1.0 : 1.0; }

private:
    int substances_to_follow[target_count];
    float thresholds[target_count];
    float hairiness;
    double inhibitory;  // the threshold: the field value 0..255 (raw) or value / 255.0 (fraction)
    int max_inactive_turns;
};

// A neuron: both an axon cell and a dendrite cell, with two separate cell parts that hold the same
// point and number. Pass it as its CGrowing_Dentrite_Cell base where a dendrite is needed.
class CGrowing_Both_Cell : public CGrowing_Axon_Cell, public CGrowing_Dentrite_Cell {
public:
    CGrowing_Both_Cell(MyBitString field, C3dpoint position, int number, CGrowing_Axon_List &list,
                       Inhibitory_Reading reading = Inhibitory_Reading::raw)
        : CGrowing_Axon_Cell(field, position, number, list, reading), CGrowing_Dentrite_Cell(position, number)
    {
    }
    int get_number() const { return CGrowing_Axon_Cell::get_number(); }
};
