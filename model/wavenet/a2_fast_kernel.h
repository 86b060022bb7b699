#pragma once
// The A2 per-block arithmetic, written once and compiled both portably and for AVX2/FMA. Every frame
// is computed with the same operations in the same order, whatever the block size.

#include <vector>

#include "model/wavenet/frame_matrix.h"

namespace nam::wavenet::a2_fast
{

struct A2Ring
{
    FloatVector data; // rows x C
    FloatVector settled_row;
    int rows = 0;
    int mask = 0;
    int pos = 0;
};

template <int C>
struct A2Layer
{
    int kernel_size = 0;
    int dilation = 0;
    int lookback = 0;
    FloatVector conv;          // [tap][in][out]
    FloatVector conv_bias;     // C
    FloatVector input_mixin;   // C
    FloatVector layer1x1;      // [in][out]
    FloatVector layer1x1_bias; // C
    A2Ring history;
};

template <int C>
struct A2Block
{
    std::vector<A2Layer<C>>* layers;
    const float* rechannel;
    const float* head_conv; // [tap][channel], 16 taps
    float head_conv_bias;
    float head_scale;
    A2Ring* head_history;
    float* residual;
    float* head_acc;
    const float* input_block;
    float* output_block;
};

// Audio thread.
template <int C>
void a2_process_block_portable(A2Block<C>& b, int n);
template <int C>
void a2_process_block_avx2(A2Block<C>& b, int n);
template <>
void a2_process_block_avx2<3>(A2Block<3>& b, int n);
template <>
void a2_process_block_avx2<8>(A2Block<8>& b, int n);

} // namespace nam::wavenet::a2_fast
