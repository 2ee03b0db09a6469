// The three kinds of cell of a controller network: pass-through sensor and wheel cells, and leaky
// threshold neurons. Every cell takes one input per network step, then computes its output.
#pragma once

class CCell {
public:
    CCell() = default;
    virtual ~CCell() = default;
    virtual void process() = 0;
    virtual void incoming_stimulus(float s) = 0;
    float get_out_value() const { return out_value; }

protected:
    float out_value = 0.0f;
    float in_value = 0.0f;
};

class CSensor : public CCell {
public:
    void process() override { out_value = in_value; }
    void incoming_stimulus(float s) override { in_value = s; }
};

class CWheel : public CCell {
public:
    void process() override { out_value = in_value; }
    void incoming_stimulus(float s) override { in_value = s; }
};

// Accumulates input; fires (output 1, potential reset to 0) when the potential reaches the
// threshold, otherwise outputs 0 and keeps 95 % of its potential.
class CNeuron : public CCell {
public:
    void process() override
    {
        if (in_value >= threshold) {
            out_value = 1.0f;
            in_value = 0.0f;
        } else {
            out_value = 0.0f;
            in_value = static_cast<float>(in_value * 0.95);
        }
    }
    void incoming_stimulus(float s) override { in_value = in_value + s; }
    void set_threshold(float t) { threshold = t; }
    float get_threshold() const { return threshold; }

    // ---- For the tests only: nothing in the programs uses this. ----
    float get_potential() const { return in_value; }

private:
    float threshold = 0.0f;
};
