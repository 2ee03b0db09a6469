// The design constants: the size of the population, the cells of a controller and the layout of a
// genome, from which its length follows. Whatever counts genomes, cells or genome bits takes them
// from here.
#pragma once

namespace design {

// Genomes in the population, creatures in an evaluation.
constexpr int population_size = 100;

// The cells of a controller: its sensors (two eyes, two whiskers), wheels and neurons.
constexpr int sensor_count = 4;
constexpr int wheel_count = 2;
constexpr int neuron_count = 10;
constexpr int cell_count = sensor_count + wheel_count + neuron_count;

// The blocks of a genome, in bits and in this order: an axon cell field per sensor, an emission per
// wheel, a block per neuron (axon cell field, emission, point, threshold) and a block per
// free-standing source (emission, point).
constexpr int axon_field_bits = 61;
constexpr int emission_bits = 10;
constexpr int point_bits = 18;
constexpr int threshold_bits = 8;
constexpr int neuron_block_bits = axon_field_bits + emission_bits + point_bits + threshold_bits;
constexpr int source_block_bits = emission_bits + point_bits;
constexpr int free_source_count = 10;

constexpr int genome_length = sensor_count * axon_field_bits + wheel_count * emission_bits +
                              neuron_count * neuron_block_bits + free_source_count * source_block_bits;
static_assert(genome_length == 1514, "a state file's genome lines are 1514 characters");

}  // namespace design
