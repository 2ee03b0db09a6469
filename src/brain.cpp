#include "brain.h"

CBrain::CBrain(MyBitString genome)
{
    genotype = genome;

    // Cell numbers: 0-3 sensors, 4-5 wheels, 6-15 neurons.
    for (int i = 0; i < sensor_count; ++i) cells[i] = &sensors[i];
    for (int i = 0; i < wheel_count; ++i) cells[first_wheel + i] = &wheels[i];
    for (int i = 0; i < neuron_count; ++i) cells[first_neuron + i] = &neurons[i];

    for (auto &row : weights)
        for (float &w : row) w = 0.0f;

    develop();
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
    // Gather: every target sees the outputs as they stood when the step began.
    for (int i = 0; i < cell_count; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < cell_count; ++j)
            sum = static_cast<float>(static_cast<double>(sum) +
                                     static_cast<double>(cells[j]->get_out_value()) * static_cast<double>(weights[i][j]));
        cells[i]->incoming_stimulus(sum);
    }
    // Update: only now do the outputs change.
    for (CCell *cell : cells) cell->process();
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
}

void CBrain::develop()
{
    // Development of the network from the genome comes with the growth units.
}
