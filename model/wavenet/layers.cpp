/*
 * Runs the general WaveNet block by block: a LayerArray rechannels its input, sends it through a
 * chain of dilated layers and sums their head contributions, and a Head applies further
 * activations and convolutions. Constructors fix the shapes and reject unsupported settings,
 * set_weights deals out one run of weights, and set_max_buffer_size must size the buffers before
 * process handles up to that many frames. Signals are frame-major, and a stride may exceed the
 * rows in use. The expected_weight_count functions repeat the constructors' shapes as plain
 * arithmetic, so the two must change together.
 */
#include "model/wavenet/layers.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{

// Element-wise helpers over n frames of `rows` values; each element is one single-precision operation.
void add_into(float* dst, int dst_stride, const float* src, int src_stride, int rows, int n)
{
    // With no gap between frames on either side the block is one run, so 8 rows by 64 frames
    // become a single loop of 512 additions.
    if (dst_stride == rows && src_stride == rows)
    {
        const long count = static_cast<long>(rows) * n;
        for (long i = 0; i < count; ++i)
            dst[i] += src[i];
        return;
    }
    for (int t = 0; t < n; ++t)
    {
        float* d = dst + static_cast<long>(t) * dst_stride;
        const float* s = src + static_cast<long>(t) * src_stride;
        for (int r = 0; r < rows; ++r)
            d[r] += s[r];
    }
}

// Copies only the first rows values of each frame; when dst_stride is larger, the rest of each
// destination frame keeps its old contents.
void copy_frames(float* dst, int dst_stride, const float* src, int src_stride, int rows, int n)
{
    if (dst_stride == rows && src_stride == rows)
    {
        std::copy(src, src + static_cast<long>(rows) * n, dst);
        return;
    }
    for (int t = 0; t < n; ++t)
        std::copy(src + static_cast<long>(t) * src_stride, src + static_cast<long>(t) * src_stride + rows,
                  dst + static_cast<long>(t) * dst_stride);
}

// Fails at construction, so the processing code can dereference its activations without a check.
ActivationPtr require_activation(const ActivationConfig& config)
{
    ActivationPtr a = make_activation(config);
    if (!a)
        throw std::runtime_error("WaveNet layer: unsupported activation");
    return a;
}

// Weights of one grouped convolution, with one bias per output. For in 16, out 32, taps 3 and
// groups 2 with bias: 16 * 32 / 2 = 256, times 3 is 768, plus 32 gives 800. Negative sizes or
// groups below one count as 0.
long long conv_weights(long long in, long long out, long long taps, long long groups, bool bias)
{
    if (in < 0 || out < 0 || taps < 0 || groups < 1)
        return 0;
    const long long limit = 1LL << 40;
    in = std::min(in, limit);
    out = std::min(out, limit);
    taps = std::min(taps, limit);
    // The size is first estimated in double, which does not wrap. A product above 1e15 is reported
    // as 2^50, larger than that threshold, so an absurd configuration yields a huge count instead
    // of a wrapped one.
    const double w =
        static_cast<double>(in) * static_cast<double>(out) * static_cast<double>(taps) / static_cast<double>(groups);
    if (w > 1e15)
        return 1LL << 50;
    return static_cast<long long>(in) * out / groups * taps + (bias ? out : 0);
}

} // namespace

// Works from the parameters alone, without building a convolution. With input, condition and head
// size 1, channels and bottleneck 8, one ungated layer of kernel 3, one group, no 1x1s or FiLMs,
// and a one-tap head without bias: 8 for the rechannel, 200 for the dilated convolution, 8 for the
// mixin and 8 for the head rechannel make 224.
long long expected_weight_count(const LayerArrayParams& p)
{
    long long count = conv_weights(p.input_size, p.channels, 1, 1, false);
    for (std::size_t l = 0; l < p.dilations.size(); ++l)
    {
        // A gated or blended layer computes two halves of bottleneck rows each, so its convolution
        // and mixin have twice the outputs.
        const long long g = p.gating_modes[l] == GatingMode::NONE ? 1 : 2;
        const long long b = g * p.bottleneck;
        count += conv_weights(p.channels, b, p.kernel_sizes[l], p.groups_input, true);
        count += conv_weights(p.condition_size, b, 1, p.groups_input_mixin, false);
        if (p.layer1x1_params.active)
            count += conv_weights(p.bottleneck, p.channels, 1, p.layer1x1_params.groups, true);
        if (p.head1x1_params.active)
            count += conv_weights(p.bottleneck, p.head1x1_params.out_channels, 1, p.head1x1_params.groups, true);
        // Rows modulated by each FiLM, in the slot order of films below and of the same table in
        // the Layer constructor. Slots 6 and 7 count only when the 1x1 they follow is active. A
        // FiLM with shift has two outputs per row, one without has one.
        const long long rows[8] = {
            p.channels, b, p.condition_size, b, b, p.bottleneck, p.channels, p.head1x1_params.out_channels
        };
        const FiLMParams* films[8] = { &p.conv_pre_film,         &p.conv_post_film,      &p.input_mixin_pre_film,
                                       &p.input_mixin_post_film, &p.activation_pre_film, &p.activation_post_film,
                                       &p.layer1x1_post_film,    &p.head1x1_post_film };
        for (int s = 0; s < 8; ++s)
            if (films[s]->active && (s != 6 || p.layer1x1_params.active) && (s != 7 || p.head1x1_params.active))
                count += conv_weights(p.condition_size, (films[s]->shift ? 2 : 1) * rows[s], 1, films[s]->groups, true);
        // Tested after every layer, so a long dilation list ends early once the total has passed
        // the cap.
        if (count > (1LL << 50))
            return 1LL << 50;
    }
    const long long e = p.head1x1_params.active ? p.head1x1_params.out_channels : p.bottleneck;
    return count + conv_weights(e, p.head_size, p.head_kernel_size, 1, p.head_bias);
}

// The widths chain from in_channels through channels to out_channels; a single kernel goes
// straight from first to last. Kernels 3 and 1 with widths 8, 16 and 1 need 8 * 16 * 3 + 16 = 400
// plus 16 + 1 = 17, together 417.
long long expected_weight_count(const HeadParams& p)
{
    long long count = 0;
    for (std::size_t j = 0; j < p.kernel_sizes.size(); ++j)
    {
        const long long in = j == 0 ? p.in_channels : p.channels;
        const long long out = j + 1 == p.kernel_sizes.size() ? p.out_channels : p.channels;
        count += conv_weights(in, out, p.kernel_sizes[j], 1, true);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------------------

FiLM::FiLM(int condition_size, int rows, const FiLMParams& params)
    : conv_(condition_size, params.shift ? 2 * rows : rows, 1, true, 1, params.groups), rows_(rows),
      shift_(params.shift)
{
}

void FiLM::set_max_buffer_size(int max_frames)
{
    conv_.set_max_buffer_size(max_frames);
    output_.resize(rows_, max_frames);
}

// Derives a scale, and optionally a shift, for every row and frame from the condition, and writes
// the modulated signal to output_ while leaving input as it was. An input of 0.5 with scale 2 and
// shift 0.25 gives 1.25.
void FiLM::process(const float* input, int input_stride, ConstView condition, int n)
{
    conv_.process(condition.data, condition.stride, n);
    const float* c = conv_.output().data();
    const int cs = conv_.out_channels();
    for (int t = 0; t < n; ++t)
    {
        const float* in = input + static_cast<long>(t) * input_stride;
        const float* scale = c + static_cast<long>(t) * cs;
        float* out = output_.frame(t);
        if (shift_)
        {
            // With shift the convolution has 2 * rows_ outputs per frame: the scales come first,
            // the shifts follow.
            const float* sh = scale + rows_;
            for (int r = 0; r < rows_; ++r)
            {
                const float product = in[r] * scale[r];
                out[r] = product + sh[r];
            }
        }
        else
        {
            for (int r = 0; r < rows_; ++r)
                out[r] = in[r] * scale[r];
        }
    }
}

// Goes through output_ and copies back rows_ values per frame, so values between rows_ and stride
// are not touched.
void FiLM::process_inplace(float* data, int stride, ConstView condition, int n)
{
    process(data, stride, condition, n);
    copy_frames(data, stride, output_.data(), rows_, rows_, n);
}

// ---------------------------------------------------------------------------------------------------------------

GatingActivation::GatingActivation(ActivationPtr primary, ActivationPtr secondary, int channels)
    : primary_(std::move(primary)), secondary_(std::move(secondary)), channels_(channels)
{
    // The scratch rows are sized once here, so apply needs no allocation of its own.
    if (channels < 1)
        throw std::invalid_argument("GatingActivation: number of input channels must be positive");
    a_.assign(static_cast<std::size_t>(channels), 0.0f);
    b_.assign(static_cast<std::size_t>(channels), 0.0f);
}

// Each input frame holds 2 * channels_ values: the upper half goes through the primary activation,
// the lower through the secondary, and their product is written. Both halves are copied out before
// the write, so in and out may be the same buffer with the same stride, as Layer uses it. In that
// case the lower half of each frame stays behind unchanged.
void GatingActivation::apply(const float* in, int in_stride, float* out, int out_stride, int n)
{
    const int b = channels_;
    for (int t = 0; t < n; ++t)
    {
        const float* col = in + static_cast<long>(t) * in_stride;
        std::copy(col, col + b, a_.begin());
        std::copy(col + b, col + 2 * b, b_.begin());
        apply_activation(*primary_, a_.data(), b);
        apply_activation(*secondary_, b_.data(), b);
        float* o = out + static_cast<long>(t) * out_stride;
        for (int c = 0; c < b; ++c)
            o[c] = b_[static_cast<std::size_t>(c)] * a_[static_cast<std::size_t>(c)];
    }
}

// A negative channel count becomes zero here, and apply then does nothing, whereas
// GatingActivation throws.
BlendingActivation::BlendingActivation(ActivationPtr primary, ActivationPtr secondary, int channels)
    : primary_(std::move(primary)), secondary_(std::move(secondary)), channels_(std::max(channels, 0))
{
    x_.assign(static_cast<std::size_t>(channels_), 0.0f);
    a_.assign(static_cast<std::size_t>(channels_), 0.0f);
    alpha_.assign(static_cast<std::size_t>(channels_), 0.0f);
}

// Mixes the raw and the activated upper half, weighted by alpha, the activated lower half. With
// raw 2, activated 1 and alpha 0.25 the result is 0.25 * 1 + 0.75 * 2 = 1.75. The raw values need
// their own copy because the activation overwrites a_. In-place use works as for gating.
void BlendingActivation::apply(const float* in, int in_stride, float* out, int out_stride, int n)
{
    const int b = channels_;
    if (b == 0)
        return;
    for (int t = 0; t < n; ++t)
    {
        const float* col = in + static_cast<long>(t) * in_stride;
        std::copy(col, col + b, x_.begin());
        std::copy(col, col + b, a_.begin());
        std::copy(col + b, col + 2 * b, alpha_.begin());
        apply_activation(*primary_, a_.data(), b);
        apply_activation(*secondary_, alpha_.data(), b);
        float* o = out + static_cast<long>(t) * out_stride;
        for (int c = 0; c < b; ++c)
        {
            const std::size_t k = static_cast<std::size_t>(c);
            const float keep = 1.0f - alpha_[k];
            const float blended = alpha_[k] * a_[k];
            const float raw = x_[k] * keep;
            o[c] = blended + raw;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------

Layer::Layer(const LayerParams& p)
    : conv_(p.channels, (p.gating_mode == GatingMode::NONE ? 1 : 2) * p.bottleneck, p.kernel_size, true, p.dilation,
            p.groups_input),
      input_mixin_(p.condition_size, (p.gating_mode == GatingMode::NONE ? 1 : 2) * p.bottleneck, 1, false, 1,
                   p.groups_input_mixin),
      activation_(require_activation(p.activation)), gating_mode_(p.gating_mode), bottleneck_(p.bottleneck),
      channels_(p.channels)
{
    const int g = gating_mode_ == GatingMode::NONE ? 1 : 2;
    const int b = p.bottleneck;
    const int c = p.channels;
    if (p.layer1x1_params.active)
        layer1x1_ = std::make_unique<Conv>(b, c, 1, true, 1, p.layer1x1_params.groups);
    else
    {
        // These combinations are refused up front, because without its 1x1 a layer has no stage
        // that could change bottleneck rows back to channels, nor an output for the FiLM to
        // modulate.
        if (b != c)
            throw std::invalid_argument("When layer1x1.active is false, bottleneck (" + std::to_string(b)
                                        + ") must equal channels (" + std::to_string(c) + ")");
        if (p.films[kLayer1x1Post].active)
            throw std::invalid_argument("layer1x1_post_film cannot be active when layer1x1 is not active");
    }
    if (p.head1x1_params.active)
        head1x1_ = std::make_unique<Conv>(b, p.head1x1_params.out_channels, 1, true, 1, p.head1x1_params.groups);
    else if (p.films[kHead1x1Post].active)
        throw std::invalid_argument("Do not use post-head 1x1 FiLM if there is no head 1x1");
    // Without gating z has exactly bottleneck rows, and without a head 1x1 nothing reshapes them.
    // So z_ itself is the head contribution, and process leaves head_output_ unwritten.
    head_is_z_ = !head1x1_ && gating_mode_ == GatingMode::NONE;
    head_rows_ = p.head1x1_params.active ? p.head1x1_params.out_channels : b;

    // Exactly one of the two is built for a mode other than NONE; process relies on this when it
    // takes blending_ for granted if gating_ is empty.
    if (gating_mode_ == GatingMode::GATED)
        gating_ = std::make_unique<GatingActivation>(activation_, require_activation(p.secondary_activation), b);
    else if (gating_mode_ == GatingMode::BLENDED)
        blending_ = std::make_unique<BlendingActivation>(activation_, require_activation(p.secondary_activation), b);

    // Indexed by FiLM slot, so the order must match p.films as LayerArray fills it. The slot after
    // the activation has b rows rather than g * b, since gating or blending has merged the halves
    // by then.
    const int rows[8] = { c, g * b, p.condition_size, g * b, g * b, b, c, p.head1x1_params.out_channels };
    for (int s = 0; s < 8; ++s)
    {
        if (!p.films[s].active)
            continue;
        if (s == kLayer1x1Post && !layer1x1_)
            continue;
        if (s == kHead1x1Post && !head1x1_)
            continue;
        films_[s] = std::make_unique<FiLM>(p.condition_size, rows[s], p.films[s]);
    }
}

long Layer::weight_count() const
{
    long count = conv_.weight_count() + input_mixin_.weight_count();
    if (layer1x1_)
        count += layer1x1_->weight_count();
    if (head1x1_)
        count += head1x1_->weight_count();
    for (const auto& f : films_)
        if (f)
            count += f->weight_count();
    return count;
}

// The cursor is passed by reference from one part to the next, so this call order is the layout of
// the weights. Moving a line would load values into the wrong convolution without changing the
// total count.
void Layer::set_weights(const float*& it)
{
    conv_.set_weights(it);
    input_mixin_.set_weights(it);
    if (layer1x1_)
        layer1x1_->set_weights(it);
    if (head1x1_)
        head1x1_->set_weights(it);
    for (auto& f : films_)
        if (f)
            f->set_weights(it);
}

// Must run before process, which takes the stride of z from z_.rows(), and that is 0 until the
// matrix is sized.
void Layer::set_max_buffer_size(int max_frames)
{
    conv_.set_max_buffer_size(max_frames);
    input_mixin_.set_max_buffer_size(max_frames);
    if (layer1x1_)
        layer1x1_->set_max_buffer_size(max_frames);
    if (head1x1_)
        head1x1_->set_max_buffer_size(max_frames);
    const int g = gating_mode_ == GatingMode::NONE ? 1 : 2;
    z_.resize(g * bottleneck_, max_frames);
    output_.resize(channels_, max_frames);
    // The zero flag clears the buffer even when its size stays the same.
    head_output_.resize(head_rows_, max_frames, true);
    for (auto& f : films_)
        if (f)
            f->set_max_buffer_size(max_frames);
}

// Forms z from the dilated convolution and the mixed-in condition, activates it, then derives two
// results from it: output_, the residual signal for the next layer, and the head contribution. At
// most the frame count given to set_max_buffer_size may be passed.
void Layer::process(const float* x, int x_stride, ConstView condition, int n)
{
    if (n <= 0)
        return;
    const int b = bottleneck_;
    const int zr = z_.rows();

    // Any of these four FiLMs needs the convolution or the mixin as a separate signal, which the
    // fused path never produces.
    const bool plain_z = !films_[kConvPre] && !films_[kConvPost] && !films_[kMixinPre] && !films_[kMixinPost];
    if (plain_z)
    {
        // The condition mixed in first, then the dilated convolution written straight into z with
        // the mixed-in rows joining its bias: no pass of its own for the sum.
        input_mixin_.process(condition.data, condition.stride, n);
        conv_.process_into(x, x_stride, n, z_.data(), zr, input_mixin_.output().data(), zr);
    }
    else
    {
        // Dilated convolution of the layer input, optionally modulated before and after.
        if (films_[kConvPre])
        {
            films_[kConvPre]->process(x, x_stride, condition, n);
            conv_.process(films_[kConvPre]->output().data(), channels_, n);
        }
        else
            conv_.process(x, x_stride, n);
        if (films_[kConvPost])
            films_[kConvPost]->process_inplace(conv_.output().data(), zr, condition, n);

        // The condition mixed in.
        if (films_[kMixinPre])
        {
            // The condition is modulated by itself here. The FiLM output has condition_size rows
            // packed together, so condition.rows must equal that size to serve as the stride.
            films_[kMixinPre]->process(condition.data, condition.stride, condition, n);
            input_mixin_.process(films_[kMixinPre]->output().data(), condition.rows, n);
        }
        else
            input_mixin_.process(condition.data, condition.stride, n);
        if (films_[kMixinPost])
            films_[kMixinPost]->process_inplace(input_mixin_.output().data(), zr, condition, n);

        // Both outputs are packed with zr rows per frame, so the sum runs over one contiguous
        // block.
        const long count = static_cast<long>(zr) * n;
        float* z = z_.data();
        const float* m = input_mixin_.output().data();
        const float* cv = conv_.output().data();
        for (long i = 0; i < count; ++i)
            z[i] = m[i] + cv[i];
    }
    if (films_[kActivationPre])
        films_[kActivationPre]->process_inplace(z_.data(), zr, condition, n);

    if (gating_mode_ == GatingMode::NONE)
    {
        // Ungated, zr equals b, so the n frames lie without gaps and one call covers them all.
        apply_activation(*activation_, z_.data(), b * n);
        if (films_[kActivationPost])
            films_[kActivationPost]->process_inplace(z_.data(), zr, condition, n);
    }
    else
    {
        // Works in place: the result takes the first b rows of each frame and the stride stays zr.
        // Later steps must read b rows but step by zr.
        if (gating_)
            gating_->apply(z_.data(), zr, z_.data(), zr, n);
        else
            blending_->apply(z_.data(), zr, z_.data(), zr, n);
        if (films_[kActivationPost])
        {
            films_[kActivationPost]->process(z_.data(), zr, condition, n);
            copy_frames(z_.data(), zr, films_[kActivationPost]->output().data(), b, b, n);
        }
    }

    // The activated signal A is the top B rows of z. Without a FiLM after it, the 1x1 writes the
    // residual sum straight into the output, the layer input joining its bias.
    const bool fused_residual = layer1x1_ && !films_[kLayer1x1Post];
    if (fused_residual)
        layer1x1_->process_into(z_.data(), zr, n, output_.data(), channels_, x, x_stride);
    else if (layer1x1_)
    {
        layer1x1_->process(z_.data(), zr, n);
        if (films_[kLayer1x1Post])
            films_[kLayer1x1Post]->process_inplace(layer1x1_->output().data(), channels_, condition, n);
    }
    if (head1x1_)
    {
        head1x1_->process(z_.data(), zr, n);
        const int e = head1x1_->out_channels();
        if (films_[kHead1x1Post])
            films_[kHead1x1Post]->process_inplace(head1x1_->output().data(), e, condition, n);
        // The copy gives the contribution a place in head_output_, which the accumulator in
        // LayerArray reads with head_rows_ values per frame.
        copy_frames(head_output_.data(), e, head1x1_->output().data(), e, e, n);
    }
    else if (gating_mode_ != GatingMode::NONE)
        copy_frames(head_output_.data(), b, z_.data(), zr, b, n);

    // Residual.
    if (fused_residual)
        return;
    // Reached when a FiLM follows the 1x1 or there is no 1x1. In the latter case the output is the
    // layer input alone, and the activated signal reaches only the head.
    copy_frames(output_.data(), channels_, x, x_stride, channels_, n);
    if (layer1x1_)
        add_into(output_.data(), channels_, layer1x1_->output().data(), channels_, channels_, n);
}

// ---------------------------------------------------------------------------------------------------------------

LayerArray::LayerArray(const LayerArrayParams& p)
    : rechannel_(p.input_size, p.channels, 1, false, 1, 1),
      head_rechannel_(p.head1x1_params.active ? p.head1x1_params.out_channels : p.bottleneck, p.head_size,
                      p.head_kernel_size, p.head_bias, p.head_dilation, 1),
      head_rows_(p.head1x1_params.active ? p.head1x1_params.out_channels : p.bottleneck), channels_(p.channels)
{
    layers_.reserve(p.dilations.size());
    for (std::size_t i = 0; i < p.dilations.size(); ++i)
    {
        // Every per-layer list is indexed by the dilation's position, so each needs at least as
        // many entries as dilations. The initialiser is positional: the FiLMs must stay in slot
        // order.
        LayerParams lp { p.condition_size,
                         p.channels,
                         p.bottleneck,
                         p.kernel_sizes[i],
                         p.dilations[i],
                         p.activation_configs[i],
                         p.gating_modes[i],
                         p.groups_input,
                         p.groups_input_mixin,
                         p.layer1x1_params,
                         p.head1x1_params,
                         p.secondary_activation_configs[i],
                         { p.conv_pre_film, p.conv_post_film, p.input_mixin_pre_film, p.input_mixin_post_film,
                           p.activation_pre_film, p.activation_post_film, p.layer1x1_post_film, p.head1x1_post_film } };
        layers_.emplace_back(lp);
    }
}

long LayerArray::weight_count() const
{
    long count = rechannel_.weight_count() + head_rechannel_.weight_count();
    for (const auto& l : layers_)
        count += l.weight_count();
    return count;
}

// The weights are laid out in signal order, with the head rechannel after all layers.
void LayerArray::set_weights(const float*& it)
{
    rechannel_.set_weights(it);
    for (auto& l : layers_)
        l.set_weights(it);
    head_rechannel_.set_weights(it);
}

void LayerArray::set_max_buffer_size(int max_frames)
{
    rechannel_.set_max_buffer_size(max_frames);
    head_rechannel_.set_max_buffer_size(max_frames);
    for (auto& l : layers_)
        l.set_max_buffer_size(max_frames);
    array_output_.resize(channels_, max_frames);
    head_accumulator_.resize(head_rows_, max_frames);
}

// Adds to head_accumulator_ without clearing it, so its first n frames must hold zeros or a
// starting sum before each call. After the call array_output_ carries the residual signal and
// head_rechannel_ the head signal.
void LayerArray::process(const float* input, int input_stride, ConstView condition, int n)
{
    if (n <= 0)
        return;
    rechannel_.process(input, input_stride, n);
    const float* x = rechannel_.output().data();
    for (auto& layer : layers_)
    {
        layer.process(x, channels_, condition, n);
        add_into(head_accumulator_.data(), head_rows_, layer.head_contribution(), layer.head_contribution_stride(),
                 head_rows_, n);
        // Points into the layer's own buffer, which stays valid while the next layer reads it.
        // With no layers at all, x remains the rechannelled input.
        x = layer.output().data();
    }
    copy_frames(array_output_.data(), channels_, x, channels_, channels_, n);
    head_rechannel_.process(head_accumulator_.data(), head_rows_, n);
}

// The layers run in series, so their lookbacks add up, and the head rechannel's comes on top. The
// current frame is not counted.
int LayerArray::receptive_field() const
{
    int rf = 0;
    for (const auto& l : layers_)
        rf += l.conv().lookback();
    return rf + head_rechannel_.lookback();
}

// ---------------------------------------------------------------------------------------------------------------

Head::Head(const HeadParams& p) : in_channels_(p.in_channels), out_channels_(p.out_channels)
{
    // With at least one convolution guaranteed, process always has a last stage that produces the
    // output.
    if (p.kernel_sizes.empty())
        throw std::runtime_error("WaveNet Head: kernel_sizes must be non-empty");
    const std::size_t m = p.kernel_sizes.size();
    for (std::size_t j = 0; j < m; ++j)
    {
        if (p.kernel_sizes[j] < 1)
            throw std::runtime_error("WaveNet Head: kernel_sizes entries must be >= 1");
        ActivationPtr a = make_activation(p.activation);
        if (!a)
            throw std::runtime_error("WaveNet Head: unsupported activation for post-stack head");
        activations_.push_back(std::move(a));
        const int in = j == 0 ? p.in_channels : p.channels;
        // The last stage maps to out_channels; with one kernel it is also the first and maps
        // in_channels directly.
        const int out = j + 1 == m ? p.out_channels : p.channels;
        convs_.emplace_back(in, out, p.kernel_sizes[j], true, 1, 1);
    }
}

long Head::weight_count() const
{
    long count = 0;
    for (const auto& c : convs_)
        count += c.weight_count();
    return count;
}

void Head::set_weights(const float*& it)
{
    for (auto& c : convs_)
        c.set_weights(it);
}

void Head::set_max_buffer_size(int max_frames)
{
    for (auto& c : convs_)
        c.set_max_buffer_size(max_frames);
}

// Each stage activates first and convolves second, so the final convolution's output is not
// activated. The activation works in place and therefore overwrites the caller's input, which must
// be packed with in_channels_ values per frame.
void Head::process(float* input, int n)
{
    float* x = input;
    int rows = in_channels_;
    for (std::size_t j = 0; j < convs_.size(); ++j)
    {
        apply_activation(*activations_[j], x, rows * n);
        convs_[j].process(x, rows, n);
        x = convs_[j].output().data();
        rows = convs_[j].out_channels();
    }
}

// The convolutions have dilation 1, so each looks back kernel size minus one frames: kernels 3 and
// 5 give 2 + 4 = 6.
int Head::receptive_field() const
{
    int rf = 0;
    for (const auto& c : convs_)
        rf += c.kernel_size() - 1;
    return rf;
}

} // namespace nam::wavenet
