// The progress lines of a run: "%i\n" for each creature placed and "und tot\n" for each death, 200
// lines per generation, written to a stream (standard output in the program) as an evaluation goes.
#pragma once

#include <cstdio>

#include "model/world.h"

class CProgress_Lines final : public CEvaluation_Observer {
public:
    explicit CProgress_Lines(FILE *out) : out(out) {}
    void placed(int index, const CCreature &) override { std::fprintf(out, "%i\n", index); }
    void died(int) override { std::fputs("und tot\n", out); }

private:
    FILE *out;
};
