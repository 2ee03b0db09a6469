// The cells of a controller while it develops, each at a point of the growth grid: cells with an
// axon decode their growth behaviour from a 61-bit genome field and put the first head of their axon
// into the axon list; cells with a dendrite turn the axon tips around them into a row of weights.
#pragma once

#include <vector>

#include "3dpoint.h"
#include "MyBitString.h"

class CGrowing_Axon_Cell;
class CGrowing_Axon_List;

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

    CGrowing_Dentrite_Cell(C3dpoint position, int number) : CGrowing_Cell(position, number) {}

    // Rewrites `weights_row` (16 entries, zero on entry) with the normalised, signed weights from the
    // axon tips in `list`, indexed by the sending cell's number. One draw per tip.
    void get_weight_vector(float *weights_row, CGrowing_Axon_List &list);
    // The same from the tips gathered from the list.
    void get_weight_vector(float *weights_row, const std::vector<Tip> &tips);
    // What get_weight_vector gives and draws for each of the `count` cells in turn, cell i filling
    // rows[i]. A tip's sign does not depend on its draw (an inhibitory value is a whole number, 0
    // or at least 1, and a draw lies in [0, 1)), so the draws are skipped over in one step and the
    // cells take the tips side by side.
    static void get_weight_vectors(CGrowing_Dentrite_Cell *const *cells, float *const *rows, int count,
                                   const std::vector<Tip> &tips);

private:
    // The row's own entry cleared, then the row scaled to absolute values adding up to 1.
    void finish_row(float *weights_row) const;
    // A tip's term in this cell's row, with the tip's sign.
    double term(const Tip &tip, double sign) const;
};

// A sending cell: sensors, and the sending side of neurons.
class CGrowing_Axon_Cell : public CGrowing_Cell {
public:
    static constexpr int target_count = 4;

    // Decodes the axon cell field and appends the axon's first head, at `position`, to `list`.
    CGrowing_Axon_Cell(MyBitString field, C3dpoint position, int number, CGrowing_Axon_List &list);

    int get_substance_from_substances_to_follow(int i) const { return substances_to_follow[i]; }
    float get_threshold_from_substances_to_follow(int i) const { return thresholds[i]; }
    float get_hairiness() const { return hairiness; }
    int get_max_inactive_turns() const { return max_inactive_turns; }
    // Not a plain getter: every call makes one draw of the generator, and the draw order of a
    // development counts on each call. True when the draw is below the inhibitory value. Any field value of 1 or more
    // therefore always answers true, a value of 0 always false.
    bool get_inhibitory() const;
    // The sign get_inhibitory() gives, whatever the draw: -1 for an inhibitory cell, else +1.
    double inhibitory_sign() const { return inhibitory >= 1.0f ? -1.0 : 1.0; }

private:
    int substances_to_follow[target_count];
    float thresholds[target_count];
    float hairiness;
    float inhibitory;  // the raw field value 0..255
    int max_inactive_turns;
};

// A neuron: both an axon cell and a dendrite cell, with two separate cell parts that hold the same
// point and number. Pass it as its CGrowing_Dentrite_Cell base where a dendrite is needed.
class CGrowing_Both_Cell : public CGrowing_Axon_Cell, public CGrowing_Dentrite_Cell {
public:
    CGrowing_Both_Cell(MyBitString field, C3dpoint position, int number, CGrowing_Axon_List &list)
        : CGrowing_Axon_Cell(field, position, number, list), CGrowing_Dentrite_Cell(position, number)
    {
    }
    int get_number() const { return CGrowing_Axon_Cell::get_number(); }
};
