#pragma once
// The storage of one XL layer array and the block pass that runs it (portable, AVX2/FMA and AVX-512 forms).

#include <vector>

#include "model/wavenet/frame_matrix.h"

namespace nam::wavenet::xl_fast
{

constexpr int lane_width(int n) { return ((n + 7) / 8) * 8; }

struct XlLayer
{
    int dilation = 1;
    FloatVector conv;          // [tap][in][out], 3 x C x W
    FloatVector conv_bias;     // W
    FloatVector input_mixin;   // W
    FloatVector layer1x1;      // [in][out], C x W
    FloatVector layer1x1_bias; // W
    FloatVector history;       // rows x W
    int history_mask = 0;
    int history_pos = 0;
};

struct XlLayerArray
{
    int in_size = 1;
    int channels = 0;
    int head_size = 0;
    FloatVector rechannel; // [in][out], in_size x W
    std::vector<XlLayer> layers;
    FloatVector head_rechannel;      // [out][in], head_size rows of W
    FloatVector head_rechannel_bias; // head_size
    bool last_layer1x1 = true;
};

// Audio thread. Runs the array over n frames (n at most the rows the histories were sized for).
// head_acc and layer_out rows are W(channels) floats; head_out rows W(head_size) floats.
void process_layer_array(XlLayerArray& array, const float* input, int input_stride, const float* condition,
                         float* head_acc, float* layer_out, float* head_out, int n);

void process_layer_array_portable(XlLayerArray& array, const float* input, int input_stride, const float* condition,
                                  float* head_acc, float* layer_out, float* head_out, int n);
void process_layer_array_avx2(XlLayerArray& array, const float* input, int input_stride, const float* condition,
                              float* head_acc, float* layer_out, float* head_out, int n);
void process_layer_array_avx512(XlLayerArray& array, const float* input, int input_stride, const float* condition,
                                float* head_acc, float* layer_out, float* head_out, int n);

} // namespace nam::wavenet::xl_fast
