#pragma once
// The ConvNet model: a stack of two-tap dilated convolution blocks (optional batch normalisation
// folded into a scale and offset, then an activation) followed by a linear head.

#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "model/activations.h"
#include "model/dilated_conv1d.h"
#include "model/dsp.h"
#include "model/registry.h"

namespace nam::convnet
{
class BatchNorm
{
public:
    BatchNorm() = default;
    // Reads mean, variance, weight, bias (dim each) and epsilon, and folds them.
    BatchNorm(int dim, const float*& it);
    // x(c, j) = x(c, j) * scale(c) + loc(c) for first_column <= j < end_column.
    void process(Eigen::MatrixXf& x, int first_column, int end_column) const;
    static long weight_count(int dim) { return 4L * dim + 1; }

    Eigen::VectorXf scale;
    Eigen::VectorXf loc;
};

class ConvNetBlock
{
public:
    // Sizes the block and reads its share of the weights; refuses to read past `end`.
    void set_weights(int in_channels, int out_channels, int dilation, bool batchnorm,
                     const ActivationConfig& activation, int groups, const float*& it, const float* end);
    void set_max_buffer_size(int max_frames);
    // input: in_channels x num_frames contiguous.
    void process(const float* input, int num_frames);
    // The block's result lives in its convolution's output: normalisation and activation run in
    // place there, which saves a copy of every block per block.
    const Eigen::MatrixXf& get_output() const { return conv.get_output(); }
    int get_out_channels() const { return conv.get_out_channels(); }
    int get_dilation() const { return conv.get_dilation(); }

private:
    DilatedConv1d conv;
    BatchNorm batchnorm;
    bool with_batchnorm = false;
    std::shared_ptr<activations::Activation> activation;
};

class ConvNetHead
{
public:
    ConvNetHead() = default;
    ConvNetHead(int channels, int out_channels, const float*& it);
    static long weight_count(int channels, int out_channels)
    {
        return static_cast<long>(out_channels) * channels + out_channels;
    }
    // output(:, j) = weight * input(:, j) + bias for j < num_frames; input column stride = channels.
    void process(const float* input, float* output, int num_frames) const;

    Eigen::MatrixXf weight;
    Eigen::VectorXf bias;
};

class ConvNet : public Buffer
{
public:
    ConvNet(int in_channels, int out_channels, int channels, const std::vector<int>& dilations, bool batchnorm,
            const ActivationConfig& activation, const std::vector<float>& weights, double expected_sample_rate,
            int groups = 1);

    // Audio thread. A block above the prepared size runs in pieces of that size; before any
    // size is set the output is silence.
    void process(float** input, float** output, int num_frames) override;
    int warm_up_samples() const override { return warm_up_sample_count; }
    int silence_settles_after() const override { return warm_up_sample_count; }
    void set_max_buffer_size(int max_buffer_size) override;

protected:
    void prepare_input_buffers(float** input, int num_frames) override;
    void rewind_input_buffers() override;

private:
    void process_block(float** input, float** output, int num_frames);

    std::vector<ConvNetBlock> blocks;
    Eigen::MatrixXf block_input; // in_channels x max frames
    Eigen::MatrixXf head_output; // out_channels x max frames
    ConvNetHead head;
    int warm_up_sample_count = 1;
    std::vector<float*> piece_inputs;
    std::vector<float*> piece_outputs;
};

class ConvNetConfig : public ModelConfig
{
public:
    int channels = 0;
    std::vector<int> dilations;
    bool batchnorm = false;
    ActivationConfig activation;
    int groups = 1;
    int in_channels = 1;
    int out_channels = 1;

    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

std::unique_ptr<ModelConfig> parse_convnet_config(const nlohmann::json& config, double expected_sample_rate);
void register_convnet(ConfigParserRegistry& registry);
} // namespace nam::convnet
