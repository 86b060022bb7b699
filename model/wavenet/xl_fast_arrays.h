#pragma once
// The storage of one XL layer array and the block pass that runs it (portable, AVX2/FMA and AVX-512 forms).
//
// Signals are stored channel by channel with the frames of one channel contiguous, so that a vector
// holds consecutive frames of one channel: every channel count fills whole vectors, the dilated taps
// are plain vector loads, and a layer's weights are scalars broadcast into the multiply-adds.

#include <cstddef>
#include <vector>

#include "model/wavenet/frame_matrix.h"

namespace nam::wavenet::xl_fast
{

// The most frames a kernel works on at once; frame strides are multiples of it, so a kernel may run
// its last group of a block to the full width (into padding, or into ring rows nobody reads yet).
constexpr int kFrameGroup = 64;

// A history ring of R frames per channel sits between kHistoryFront frames of slack before it and
// kHistoryTail after it. The first kHistoryMirror frames of the ring are kept again just past its
// end, so that a vector read starting anywhere in the ring is contiguous.
constexpr int kHistoryFront = 64;
constexpr int kHistoryTail = 128;
constexpr int kHistoryMirror = 64;

// The frame stride of the block buffers for blocks of up to n frames.
constexpr int frame_stride(int n) { return ((n > 0 ? n : 1) + kFrameGroup - 1) / kFrameGroup * kFrameGroup; }

struct XlLayer
{
    int dilation = 1;
    FloatVector conv;          // [tap][in][out], 3 x C x C
    FloatVector conv_bias;     // C
    FloatVector input_mixin;   // C
    FloatVector layer1x1;      // [in][out], C x C
    FloatVector layer1x1_bias; // C
    // C channels of history_stride floats: kHistoryFront, the ring of history_mask + 1 frames, kHistoryTail.
    FloatVector history;
    int history_stride = 0;
    int history_mask = 0;
    int history_pos = 0;
};

struct XlLayerArray
{
    int in_size = 1;
    int channels = 0;
    int head_size = 0;
    FloatVector rechannel; // [in][out], in_size x C
    std::vector<XlLayer> layers;
    FloatVector head_rechannel;      // [out][in], head_size x C
    FloatVector head_rechannel_bias; // head_size
    bool last_layer1x1 = true;
};

// Loading thread. Sizes and clears every layer's history ring for blocks of up to n frames.
void size_histories(XlLayerArray& array, int n);

// Audio thread. Runs the array over n frames (n at most what the histories were sized for). Every
// block buffer holds its channels `stride` floats apart (a multiple of kFrameGroup, at least n), and
// is read or written up to the next multiple of kFrameGroup past n: input (in_size channels),
// condition (one), head_acc (C, added to), layer_out (C, written when last_layer1x1), head_out
// (head_size).
void process_layer_array(XlLayerArray& array, const float* input, const float* condition, float* head_acc,
                         float* layer_out, float* head_out, int stride, int n);

void process_layer_array_portable(XlLayerArray& array, const float* input, const float* condition, float* head_acc,
                                  float* layer_out, float* head_out, int stride, int n);
void process_layer_array_avx2(XlLayerArray& array, const float* input, const float* condition, float* head_acc,
                              float* layer_out, float* head_out, int stride, int n);
void process_layer_array_avx512(XlLayerArray& array, const float* input, const float* condition, float* head_acc,
                                float* layer_out, float* head_out, int stride, int n);

} // namespace nam::wavenet::xl_fast
