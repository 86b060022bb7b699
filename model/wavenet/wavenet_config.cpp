/*
 * Reads the JSON description of a WaveNet into parameter structures and builds the model from
 * them. parse_wavenet_config() loads a nested condition model first, then reads the layer arrays
 * one by one through read_layer_array(), then the optional head. read_layer_array() accepts
 * several spellings of the same setting and expands single values into lists with one entry per
 * dilation; the LayerArrayParams constructor then checks that these lists agree in length. The
 * result is a WaveNetConfig, whose create() hands its contents to the WaveNet constructor, where
 * the arrays are checked against each other.
 */
#include "model/wavenet/wavenet_config.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "model/model_file.h"
#include "model/wavenet/wavenet.h"

namespace nam::wavenet
{
namespace
{
using json = nlohmann::json;

std::runtime_error array_error(int index, const std::string& what)
{
    return std::runtime_error("Layer array " + std::to_string(index) + ": " + what);
}

// Three kernel sizes for four dilations read as "kernel_sizes array size (3) must match dilations
// size (4)".
std::string size_mismatch(const char* name, std::size_t got, int expected)
{
    return std::string(name) + " array size (" + std::to_string(got) + ") must match dilations size ("
           + std::to_string(expected) + ")";
}

// Every count of a WaveNet file is read the same way: numbers truncate toward zero, booleans
// count as 0 and 1, values outside the int range are refused (the error names the layer array and
// the key), anything else is the library's type error.
std::string array_key(int index, const std::string& key) { return "Layer array " + std::to_string(index) + ": " + key; }

// A missing key and a literal false both mean off. A present object means on unless it says
// otherwise, so an empty object gives an active block with shift and 1 group. Other types, such as
// true or null, make value() throw the library's type error.
FiLMParams read_film_params(const json& layer, const char* key, int i)
{
    FiLMParams film;
    film.active = false;
    film.shift = false;
    film.groups = 1;
    const auto it = layer.find(key);
    if (it == layer.end() || *it == json(false))
        return film;
    const json& value = *it;
    film.active = value.value("active", true);
    film.shift = value.value("shift", true);
    film.groups = value_int(value, "groups", 1, array_key(i, key) + ".groups");
    return film;
}

// The match is exact and case-sensitive.
GatingMode gating_from_word(const std::string& word)
{
    if (word == "none")
        return GatingMode::NONE;
    if (word == "gated")
        return GatingMode::GATED;
    if (word == "blended")
        return GatingMode::BLENDED;
    throw std::runtime_error("Invalid gating_mode: " + word);
}

// The order of reads matters. On this mutable copy, operator[] inserts a null entry for a missing
// key, after which contains() reports the key as present. Optional keys are therefore tested with
// contains() before they are indexed.
LayerArrayParams read_layer_array(const json& element, int i)
{
    json layer = element; // a private copy: a missing required key reads as null
    const auto to_int = [i](const json& value, const char* key) { return json_to_int(value, array_key(i, key)); };
    const int groups_input = value_int(layer, "groups_input", 1, array_key(i, "groups_input"));
    const int groups_input_mixin = value_int(layer, "groups_input_mixin", 1, array_key(i, "groups_input_mixin"));
    const int channels = to_int(layer["channels"], "channels");
    // Defaults to channels, so channels has to be read first: with 16 channels and no bottleneck
    // key, the bottleneck is 16.
    const int bottleneck = value_int(layer, "bottleneck", channels, array_key(i, "bottleneck"));

    // On by default with 1 group. Once the object is present, both of its keys are required,
    // because at() throws for a missing one.
    Layer1x1Params layer1x1 { true, 1 };
    if (layer.contains("layer1x1"))
    {
        const json& l = layer["layer1x1"];
        // Raises the library's own error class, so a wrong type here reaches callers like any
        // other JSON type error.
        if (!l.is_object())
            throw json::type_error::create(302, "type must be object, but is " + std::string(l.type_name()), &l);
        layer1x1.active = l.at("active").get<bool>();
        layer1x1.groups = to_int(l.at("groups"), "layer1x1.groups");
    }

    const int input_size = to_int(layer["input_size"], "input_size");
    const int condition_size = to_int(layer["condition_size"], "condition_size");

    int head_size = 0;
    int head_dilation = 1;
    int head_kernel_size = 1;
    bool head_bias = false;
    // A null head counts as absent, which lets the legacy keys below take over.
    if (layer.contains("head") && !layer["head"].is_null())
    {
        const json& head = layer["head"];
        if (!head.is_object())
            throw array_error(i, "'head' must be a JSON object");
        head_size = to_int(head.at("out_channels"), "head.out_channels");
        head_dilation = head.contains("head_dilation") ? to_int(head.at("head_dilation"), "head.head_dilation") : 1;
        head_kernel_size = to_int(head.at("kernel_size"), "head.kernel_size");
        head_bias = head.at("bias").get<bool>();
        // LayerArrayParams refuses this too, but checking here puts the array's index in the
        // message.
        if (head_kernel_size <= 0)
            throw array_error(i, "head.kernel_size must be >= 1");
    }
    else if (layer.contains("head_size"))
    {
        // The legacy form has no kernel or dilation of its own, so both keep their value of 1;
        // head_bias is required with it.
        head_size = to_int(layer["head_size"], "head_size");
        head_bias = layer.at("head_bias").get<bool>();
    }
    else
    {
        throw array_error(i, "expected 'head' object with out_channels, kernel_size, and bias, or legacy "
                             "'head_size' and 'head_bias'");
    }

    // This reference is used again near the end, after further keys may have been inserted into
    // layer. It stays valid because nlohmann::json keeps objects in a std::map, where insertion
    // does not move existing entries.
    const json& dilations_json = layer["dilations"];
    // The number of layers, which sets the length of the per-layer lists below. [1, 2, 4, 8] gives
    // 4, a bare number gives 1 and a missing key, read as null, gives 0. With 0 the kernel list
    // can only be empty, and LayerArrayParams refuses that.
    const int n = dilations_json.is_array() || dilations_json.is_object() ? static_cast<int>(dilations_json.size())
                                                                          : (dilations_json.is_null() ? 0 : 1);

    std::vector<int> kernel_sizes;
    const bool has_ks = layer.contains("kernel_size");
    const bool has_kss = layer.contains("kernel_sizes");
    if (has_ks && has_kss)
        throw array_error(i, "only one of kernel_size (int) or kernel_sizes (array) may be provided");
    if (!has_ks && !has_kss)
        throw array_error(i, "either kernel_size (int) or kernel_sizes (array) must be provided");
    if (has_ks)
    {
        // A kernel_size of 3 with four dilations becomes 3, 3, 3, 3.
        kernel_sizes.assign(static_cast<std::size_t>(n), to_int(layer["kernel_size"], "kernel_size"));
    }
    else
    {
        const json& ks = layer["kernel_sizes"];
        if (!ks.is_array())
            throw array_error(i, "kernel_sizes must be an array");
        for (const auto& k : ks)
            kernel_sizes.push_back(to_int(k, "kernel_sizes"));
        if (static_cast<int>(kernel_sizes.size()) != n)
            throw array_error(i, size_mismatch("kernel_sizes", kernel_sizes.size(), n));
    }

    std::vector<ActivationConfig> activations;
    {
        const json& act = layer["activation"];
        // An array gives each layer its own activation; anything else is parsed once and repeated
        // for each layer.
        if (act.is_array())
        {
            if (static_cast<int>(act.size()) != n)
                throw array_error(i, size_mismatch("activation", act.size(), n));
            for (const auto& a : act)
                activations.push_back(activation_config_from_json(a));
        }
        else
        {
            const ActivationConfig one = activation_config_from_json(act);
            activations.assign(static_cast<std::size_t>(n), one);
        }
    }

    // Sigmoid is the second activation for gated or blended layers that name none. The placeholder
    // fills the slot of ungated layers, so that the list keeps one entry per layer.
    const ActivationConfig sigmoid { ActivationType::Sigmoid };
    const ActivationConfig placeholder { ActivationType::Tanh };
    std::vector<GatingMode> gating;
    std::vector<ActivationConfig> secondary;
    const bool has_secondary = layer.contains("secondary_activation");
    // The gating settings come in three forms, tried in this order: a list of modes, a single
    // mode, and the boolean "gated". A gating_mode key of either form hides "gated".
    if (layer.contains("gating_mode") && layer["gating_mode"].is_array())
    {
        const json& modes = layer["gating_mode"];
        // The two branches yield a temporary, so sec is a copy whose life the const reference
        // extends to the end of this block.
        const json& sec = has_secondary ? layer["secondary_activation"] : json();
        std::size_t k = 0;
        for (const auto& entry : modes)
        {
            const GatingMode mode = gating_from_word(entry.get<std::string>());
            gating.push_back(mode);
            if (mode == GatingMode::NONE)
                secondary.push_back(placeholder);
            else if (!has_secondary)
                secondary.push_back(sigmoid);
            else if (sec.is_array())
            {
                // k counts ungated layers as well, so secondary entries line up by layer: for
                // none, gated, the second layer uses sec[1]. The size is tested first because
                // indexing a const JSON array past its end is undefined.
                if (sec.size() < k + 1)
                    throw array_error(i, "secondary_activation array size must be at least " + std::to_string(k + 1));
                secondary.push_back(activation_config_from_json(sec[k]));
            }
            else
                secondary.push_back(activation_config_from_json(sec));
            ++k;
        }
        if (static_cast<int>(gating.size()) != n)
            throw array_error(i, size_mismatch("gating_mode", gating.size(), n));
        // Catches what the loop lets through: a list that is too long, or one that is short only
        // where the layers are ungated.
        if (has_secondary && sec.is_array() && static_cast<int>(sec.size()) != n)
            throw array_error(i, size_mismatch("secondary_activation", sec.size(), n));
    }
    else if (layer.contains("gating_mode"))
    {
        const GatingMode mode = gating_from_word(layer["gating_mode"].get<std::string>());
        gating.assign(static_cast<std::size_t>(n), mode);
        // With mode none, secondary_activation is not even parsed.
        if (mode == GatingMode::NONE)
            secondary.assign(static_cast<std::size_t>(n), placeholder);
        else
        {
            const ActivationConfig second =
                has_secondary ? activation_config_from_json(layer["secondary_activation"]) : sigmoid;
            secondary.assign(static_cast<std::size_t>(n), second);
        }
    }
    else if (layer.contains("gated"))
    {
        // In this form the second activation is fixed to sigmoid, and secondary_activation is not
        // consulted.
        const bool gated = layer["gated"].get<bool>();
        gating.assign(static_cast<std::size_t>(n), gated ? GatingMode::GATED : GatingMode::NONE);
        secondary.assign(static_cast<std::size_t>(n), gated ? sigmoid : placeholder);
    }
    else
    {
        gating.assign(static_cast<std::size_t>(n), GatingMode::NONE);
        secondary.assign(static_cast<std::size_t>(n), placeholder);
    }

    // Unlike layer1x1, this is off by default. When the object is given, its three keys are
    // required, out_channels included, even if active is false.
    Head1x1Params head1x1 { false, channels, 1 };
    if (layer.contains("head1x1"))
    {
        const json& h = layer["head1x1"];
        if (!h.is_object())
            throw json::type_error::create(302, "type must be object, but is " + std::string(h.type_name()), &h);
        head1x1.active = h.at("active").get<bool>();
        head1x1.out_channels = to_int(h.at("out_channels"), "head1x1.out_channels");
        head1x1.groups = to_int(h.at("groups"), "head1x1.groups");
    }

    const FiLMParams conv_pre = read_film_params(layer, "conv_pre_film", i);
    const FiLMParams conv_post = read_film_params(layer, "conv_post_film", i);
    const FiLMParams mixin_pre = read_film_params(layer, "input_mixin_pre_film", i);
    const FiLMParams mixin_post = read_film_params(layer, "input_mixin_post_film", i);
    const FiLMParams act_pre = read_film_params(layer, "activation_pre_film", i);
    const FiLMParams act_post = read_film_params(layer, "activation_post_film", i);
    const FiLMParams l1x1_post = read_film_params(layer, "layer1x1_post_film", i);
    const FiLMParams h1x1_post = read_film_params(layer, "head1x1_post_film", i);

    // layer1x1 is on by default, so this triggers only when the file switches it off explicitly.
    if (l1x1_post.active && !layer1x1.active)
        throw array_error(i, "layer1x1_post_film cannot be active when layer1x1.active is false");

    // Until now only the number of dilations was used; here the values are converted.
    // LayerArrayParams compares the resulting length with the other lists once more.
    const std::vector<int> dilations = json_to_int_list(dilations_json, array_key(i, "dilations"));

    // The arguments are matched by position, and neighbours often share a type: three ints in a
    // row near the start after condition_size, eight FiLMParams at the end. Two swapped ones would
    // still compile, so keep this order in step with the constructor.
    return LayerArrayParams(input_size, condition_size, head_size, head_dilation, head_kernel_size, channels,
                            bottleneck, kernel_sizes, dilations, activations, gating, head_bias, groups_input,
                            groups_input_mixin, layer1x1, head1x1, secondary, conv_pre, conv_post, mixin_pre,
                            mixin_post, act_pre, act_post, l1x1_post, h1x1_post);
}

// Stream formatting drops trailing zeros: 48000.0 becomes "48000", where std::to_string would give
// "48000.000000".
std::string rate_text(double rate)
{
    std::ostringstream s;
    s << rate;
    return s.str();
}

} // namespace

// Guarantees to its users one entry per layer in each list, so that one index can address them
// all. It also protects callers that fill in the parameters without going through JSON.
LayerArrayParams::LayerArrayParams(int input_size_, int condition_size_, int head_size_, int head_dilation_,
                                   int head_kernel_size_, int channels_, int bottleneck_,
                                   const std::vector<int>& kernel_sizes_, const std::vector<int>& dilations_,
                                   const std::vector<ActivationConfig>& activation_configs_,
                                   const std::vector<GatingMode>& gating_modes_, bool head_bias_, int groups_input_,
                                   int groups_input_mixin_, const Layer1x1Params& layer1x1_params_,
                                   const Head1x1Params& head1x1_params_,
                                   const std::vector<ActivationConfig>& secondary_activation_configs_,
                                   const FiLMParams& conv_pre_film_, const FiLMParams& conv_post_film_,
                                   const FiLMParams& input_mixin_pre_film_, const FiLMParams& input_mixin_post_film_,
                                   const FiLMParams& activation_pre_film_, const FiLMParams& activation_post_film_,
                                   const FiLMParams& layer1x1_post_film_, const FiLMParams& head1x1_post_film_)
    : input_size(input_size_), condition_size(condition_size_), head_size(head_size_), head_dilation(head_dilation_),
      head_kernel_size(head_kernel_size_), channels(channels_), bottleneck(bottleneck_), kernel_sizes(kernel_sizes_),
      dilations(dilations_), activation_configs(activation_configs_), gating_modes(gating_modes_),
      head_bias(head_bias_), groups_input(groups_input_), groups_input_mixin(groups_input_mixin_),
      layer1x1_params(layer1x1_params_), head1x1_params(head1x1_params_),
      secondary_activation_configs(secondary_activation_configs_), conv_pre_film(conv_pre_film_),
      conv_post_film(conv_post_film_), input_mixin_pre_film(input_mixin_pre_film_),
      input_mixin_post_film(input_mixin_post_film_), activation_pre_film(activation_pre_film_),
      activation_post_film(activation_post_film_), layer1x1_post_film(layer1x1_post_film_),
      head1x1_post_film(head1x1_post_film_)
{
    if (head_kernel_size < 1)
        throw std::invalid_argument("LayerArrayParams: head_kernel_size must be >= 1");
    // Together with the length comparison below, this also rules out an empty dilations list.
    if (kernel_sizes.empty())
        throw std::invalid_argument("LayerArrayParams: kernel_sizes must not be empty");
    const std::size_t d = dilations.size();
    // Dilations are the reference length; four dilations with three gating modes throw and name
    // gating_modes.
    auto check = [d](std::size_t other, const char* name) {
        if (other != d)
            throw std::invalid_argument("LayerArrayParams: dilations size (" + std::to_string(d) + ") must match "
                                        + name + " size (" + std::to_string(other) + ")");
    };
    check(kernel_sizes.size(), "kernel_sizes");
    check(activation_configs.size(), "activation_configs");
    check(gating_modes.size(), "gating_modes");
    check(secondary_activation_configs.size(), "secondary_activation_configs");
}

WaveNetConfig::~WaveNetConfig() = default;

// Good for one call: the head parameters and the condition model are moved out, so condition_dsp
// is null afterwards. The layer array parameters stay in place.
std::unique_ptr<DSP> WaveNetConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    return std::make_unique<WaveNet>(in_channels, layer_array_params, head_scale, with_head, std::move(head_params),
                                     std::move(weights), std::move(condition_dsp), expected_sample_rate);
}

WaveNetConfig parse_wavenet_config(const nlohmann::json& config, double expected_sample_rate)
{
    WaveNetConfig result;

    // config is const, so operator[] cannot insert a missing key and must not be used on one;
    // contains() has to come first.
    if (config.contains("condition_dsp") && !config["condition_dsp"].is_null())
    {
        result.condition_dsp = model_from_json(config["condition_dsp"], 0);
        const double rate = result.condition_dsp->get_expected_sample_rate();
        // The comparison is exact, with no tolerance: a condition model at 44100 is refused for a
        // WaveNet at 48000. The exception also frees the condition model, which result owns.
        if (rate != expected_sample_rate)
            throw std::runtime_error("Condition DSP expected sample rate (" + rate_text(rate)
                                     + ") doesn't match WaveNet expected sample rate ("
                                     + rate_text(expected_sample_rate) + ")");
    }

    const json& layers = config.at("layers");
    // A null counts as no arrays and ends in the error further down. A non-empty object or a
    // single value gets a count above 0, so that the loop reports it as a type error.
    const std::size_t count = layers.is_null() ? 0 : (layers.is_array() || layers.is_object() ? layers.size() : 1);
    std::size_t layer_count = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!layers.is_array())
            throw json::type_error::create(
                305, "cannot use operator[] with a numeric argument with " + std::string(layers.type_name()), &layers);
        const json& element = layers[i];
        // Adds up the layers over the arrays read so far, so two arrays with ten dilations each
        // count as 20. The limit is tested before read_layer_array() expands the per-layer lists,
        // which keeps an oversized file from costing that memory.
        if (element.is_object())
            if (const auto d = element.find("dilations"); d != element.end())
                layer_count += d->is_array() || d->is_object() ? d->size() : 1;
        if (layer_count > static_cast<std::size_t>(kMaxWaveNetLayers))
            throw std::runtime_error("WaveNet config asks for more than " + std::to_string(kMaxWaveNetLayers)
                                     + " layers");
        result.layer_array_params.push_back(read_layer_array(element, static_cast<int>(i)));
    }

    result.with_head = config.contains("head") && !config["head"].is_null();
    // The key is required, although WaveNet::set_weights() later replaces the value with the last
    // number of the weight list.
    result.head_scale = config.at("head_scale").get<float>();
    result.in_channels = value_int(config, "in_channels", 1, "WaveNet config: in_channels");

    // Must stay ahead of the head section, where back() is called on this list.
    if (result.layer_array_params.empty())
        throw std::runtime_error("WaveNet config requires at least one layer array");

    if (result.with_head)
    {
        const json& head = config["head"];
        const int last = result.layer_array_params.back().head_size;
        // The head's input width follows from the last array. The file may leave it out or set it
        // to null, but a given value has to agree.
        if (head.contains("in_channels") && !head["in_channels"].is_null())
        {
            const int given = json_to_int(head["in_channels"], "WaveNet config: head.in_channels");
            if (given != last)
                throw std::runtime_error("WaveNet config: head.in_channels (" + std::to_string(given)
                                         + ") must equal last layer's head_size (" + std::to_string(last) + ")");
        }
        HeadParams hp;
        hp.in_channels = last;
        hp.channels = json_to_int(head.at("channels"), "WaveNet config: head.channels");
        hp.out_channels = json_to_int(head.at("out_channels"), "WaveNet config: head.out_channels");
        hp.kernel_sizes = json_to_int_list(head.at("kernel_sizes"), "WaveNet config: head.kernel_sizes");
        hp.activation = activation_config_from_json(head.at("activation"));
        // An empty list is refused here, before create() can build a head from it.
        if (hp.kernel_sizes.empty())
            throw std::runtime_error("WaveNet config: head.kernel_sizes must be non-empty");
        result.head_params = std::move(hp);
    }
    return result;
}

} // namespace nam::wavenet
