#include "brain.h"

#include <bit>
#include <memory>
#include <vector>

#include "3dpoint.h"
#include "base/drand48_lease.h"
#include "model/development/growingaxonlist.h"
#include "model/development/growingcell.h"
#include "model/development/growinggrid.h"
#include "model/development/growthpasses.h"

CBrain::CBrain(MyBitString genome, Inhibitory_Reading reading)
{
    genotype = genome;

    // Cell numbers: 0-3 sensors, 4-5 wheels, 6-15 neurons.
    for (int i = 0; i < sensor_count; ++i) cells[i] = &sensors[i];
    for (int i = 0; i < wheel_count; ++i) cells[first_wheel + i] = &wheels[i];
    for (int i = 0; i < neuron_count; ++i) cells[first_neuron + i] = &neurons[i];

    for (auto &row : weights)
        for (float &w : row) w = 0.0f;

    develop(reading);
    index_connections();
}

void CBrain::load_sensors(float *senses)
{
    for (int i = 0; i < sensor_count; ++i) {
        sensors[i].incoming_stimulus(senses[i]);
        sensors[i].process();
    }
}

void CBrain::compute()
{
    // The outputs as they stand when the step begins; no output changes before the update.
    float out[cell_count];
    for (int j = 0; j < cell_count; ++j) out[j] = cells[j]->get_out_value();

    // Gather, each sum rounded to float after every addition, in source order. Only the sources
    // with a nonzero weight and a nonzero output are visited: a sum starts at +0 and can never
    // become -0, so adding the +-0 product of a zero weight or a zero output leaves it exactly as
    // it is.
    unsigned active = 0;
    for (int j = 0; j < cell_count; ++j) active |= (out[j] != 0.0f ? 1u : 0u) << j;
    float input[cell_count];
    for (int i = 0; i < cell_count; ++i) {
        float sum = 0.0f;
        for (unsigned rest = row_sources[i] & active; rest != 0; rest &= rest - 1) {
            const int j = std::countr_zero(rest);
            const double product = static_cast<double>(out[j]) * static_cast<double>(weights[i][j]);
            sum = static_cast<float>(static_cast<double>(sum) + product);
        }
        input[i] = sum;
    }

    // Deliver, then update, each cell through its own class (the calls the cells' virtual functions
    // reach, without the dispatch). Delivering after the whole gather is the same as delivering each
    // sum as it is formed, since delivery changes no output.
    for (int i = 0; i < sensor_count; ++i) sensors[i].CSensor::incoming_stimulus(input[i]);
    for (int i = 0; i < wheel_count; ++i) wheels[i].CWheel::incoming_stimulus(input[first_wheel + i]);
    for (int i = 0; i < neuron_count; ++i) neurons[i].CNeuron::incoming_stimulus(input[first_neuron + i]);
    for (CSensor &c : sensors) c.CSensor::process();
    for (CWheel &c : wheels) c.CWheel::process();
    for (CNeuron &c : neurons) c.CNeuron::process();
}

void CBrain::index_connections()
{
    for (int i = 0; i < cell_count; ++i) {
        row_sources[i] = 0;
        for (int j = 0; j < cell_count; ++j)
            if (weights[i][j] != 0.0f) row_sources[i] |= static_cast<std::uint16_t>(1u << j);
    }
}

void CBrain::get_wheels(float *out)
{
    out[0] = wheels[0].get_out_value();
    out[1] = wheels[1].get_out_value();
}

void CBrain::set_weights(const float w[cell_count][cell_count])
{
    for (int i = 0; i < cell_count; ++i)
        for (int j = 0; j < cell_count; ++j) weights[i][j] = w[i][j];
    index_connections();
}

void CBrain::develop(Inhibitory_Reading reading)
{
    // Declared in reverse order of tear-down: the sensor cells go first, then the wheel cells, the
    // neuron cells and the grid; last the list, and with it every axon head that is left.
    CGrowing_Axon_List list;
    auto grid = std::make_unique<CGrowing_Grid>();
    std::unique_ptr<CGrowing_Both_Cell> neuron_cells[neuron_count];
    std::unique_ptr<CGrowing_Dentrite_Cell> wheel_cells[wheel_count];
    std::unique_ptr<CGrowing_Axon_Cell> sensor_cells[sensor_count];

    // Sensors: an axon cell field each; their first heads open the list.
    int p = 0;
    for (int i = 0; i < sensor_count; ++i, p += axon_field_bits)
        sensor_cells[i] = std::make_unique<CGrowing_Axon_Cell>(slice(p, axon_field_bits), get_sensor_pos(i), i, list,
                                                               reading);

    // Wheels: a dendrite each, and a source on the wheel's own point.
    for (int i = 0; i < wheel_count; ++i, p += emission_bits) {
        wheel_cells[i] = std::make_unique<CGrowing_Dentrite_Cell>(get_wheel_pos(i), first_wheel + i);
        grid->add_concentration(slice(p, emission_bits), get_wheel_pos(i));
    }

    // Neurons: axon cell field, emission of the source on the neuron's point, the point, threshold.
    for (int i = 0; i < neuron_count; ++i, p += neuron_block_bits) {
        const int emission_at = p + axon_field_bits;
        const int point_at = emission_at + emission_bits;
        const int threshold_at = point_at + point_bits;
        const C3dpoint point(slice(point_at, point_bits));
        neuron_cells[i] =
            std::make_unique<CGrowing_Both_Cell>(slice(p, axon_field_bits), point, first_neuron + i, list, reading);
        grid->add_concentration(slice(emission_at, emission_bits), point);
        neurons[i].set_threshold(static_cast<float>(genotype.value_at(threshold_at, threshold_bits) / 127.0));
    }

    // Free-standing sources: emission, then point. This fills the grid's source table.
    for (int j = 0; j < free_source_count; ++j, p += source_block_bits)
        grid->add_concentration(slice(p, emission_bits), C3dpoint(slice(p + emission_bits, point_bits)));

    // Growth passes until no head is active any more, then the weights: every draw of both comes
    // from the leased generator. The passes keep their room from the last development (one
    // development runs at a time), and so do the tips.
    CDrand48_Lease draws;
    static CGrowth_Passes growth;
    growth.grow(list, *grid);

    // The rows of the receiving cells, wheels first; a neuron receives through its dendrite base.
    // All of them read the same tips, gathered once. A watching tool sees them in the list.
    static std::vector<CGrowing_Dentrite_Cell::Tip> tips;
    CGrowing_Dentrite_Cell::gather_tips(growth, tips);
    if (development_observer != nullptr) growth.copy_tips(list);
    CGrowing_Dentrite_Cell *receivers[wheel_count + neuron_count];
    float *rows[wheel_count + neuron_count];
    int receiving = 0;
    for (const auto &wheel : wheel_cells) receivers[receiving++] = wheel.get();
    for (const auto &neuron : neuron_cells) receivers[receiving++] = neuron.get();
    for (int i = 0; i < receiving; ++i) rows[i] = weights[receivers[i]->get_number()];
    CGrowing_Dentrite_Cell::get_weight_vectors(receivers, rows, receiving, tips);

    // A watching tool sees the axon tips before the list and its heads go.
    if (development_observer != nullptr) development_observer->grown(list);
}

MyBitString CBrain::slice(int start, int length) { return MyBitString(genotype.at(start, length)); }
