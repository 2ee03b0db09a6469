// A creature's controller: sixteen cells (4 sensors, 2 wheels, 10 neurons) joined by a fixed 16 x 16
// weight matrix, grown once from a genome and then stepped once per simulation step.
#pragma once

#include <cstdint>

#include "MyBitString.h"
#include "cell.h"
#include "design.h"
#include "settings.h"

class CGrowing_Axon_List;

// Told of every development's axon list once growth has ended and the weights are set, for tools
// that show where the axons went (the replay report). It must draw no random numbers.
class CDevelopment_Observer {
public:
    virtual ~CDevelopment_Observer() = default;
    virtual void grown(const CGrowing_Axon_List &list) = 0;
};

class CBrain {
public:
    static constexpr int cell_count = design::cell_count;
    static constexpr int sensor_count = design::sensor_count;
    static constexpr int wheel_count = design::wheel_count;
    static constexpr int neuron_count = design::neuron_count;
    static constexpr int first_wheel = sensor_count;                // cell numbers 4, 5
    static constexpr int first_neuron = first_wheel + wheel_count;  // cell numbers 6 .. 15

    // Sets up the members, then develops the network from the genome (weights and thresholds),
    // the connections' signs read as `reading` says.
    explicit CBrain(MyBitString genome, Inhibitory_Reading reading = Inhibitory_Reading::raw);
    ~CBrain() = default;
    CBrain(const CBrain &) = delete;
    CBrain &operator=(const CBrain &) = delete;

    // One simulation step: load_sensors(4 values), compute(), get_wheels(2 values).
    void load_sensors(float *senses);
    void compute();
    void get_wheels(float *out);

    // The developed network, for tools that show a controller.
    float get_weight(int target, int source) const { return weights[target][source]; }
    float get_threshold(int neuron) const { return neurons[neuron].get_threshold(); }

    // The observer told of every development from now on in this process; null for none. Not owned.
    static void set_development_observer(CDevelopment_Observer *o) { development_observer = o; }

    // ---- For the tests and the benchmarks only: nothing in the programs uses these. ----
    void get_genotype(MyBitString &g) { g = genotype; }
    void set_weights(const float w[cell_count][cell_count]);
    void set_threshold(int neuron, float t) { neurons[neuron].set_threshold(t); }
    const CCell &get_cell(int number) const { return *cells[number]; }

private:
    // Genome layout of development (see design.h): 4 sensor axon fields, 2 wheel emission fields, 10
    // neuron blocks (axon field, emission, point, threshold) and 10 free-standing source blocks
    // (emission, point).
    static constexpr int axon_field_bits = design::axon_field_bits;
    static constexpr int emission_bits = design::emission_bits;
    static constexpr int point_bits = design::point_bits;
    static constexpr int threshold_bits = design::threshold_bits;
    static constexpr int neuron_block_bits = design::neuron_block_bits;
    static constexpr int source_block_bits = design::source_block_bits;
    static constexpr int free_source_count = design::free_source_count;

    // Grows the network from `genotype`: fills the weights and the neurons' thresholds.
    void develop(Inhibitory_Reading reading);
    // The genome bits start .. start + length - 1 as a bit string of their own.
    MyBitString slice(int start, int length);
    // Marks the nonzero weights of every row for compute, which adds only those.
    void index_connections();

    MyBitString genotype;
    float weights[cell_count][cell_count];  // weights[target][source]
    CCell *cells[cell_count];
    CSensor sensors[sensor_count];
    CWheel wheels[wheel_count];
    CNeuron neurons[neuron_count];

    // The source cells of the nonzero weights of row i, bit j for cell j.
    static_assert(cell_count <= 16, "a row's sources are the bits of 16-bit masks");
    std::uint16_t row_sources[cell_count];

    static inline CDevelopment_Observer *development_observer = nullptr;
};
