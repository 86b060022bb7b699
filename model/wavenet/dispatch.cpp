/*
 * Turns a WaveNet configuration into a ModelConfig, trying the special cases first and the general
 * parser last. The first match wins: a slimmable layer, the XL shape, the A2 shape, then the XL
 * shape again on the parsed values. Both registration functions hand this one parser to a
 * registry.
 */
#include "model/wavenet/dispatch.h"

#include <stdexcept>
#include <string>

#include "model/wavenet/a2_fast.h"
#include "model/wavenet/slimmable_wavenet.h"
#include "model/wavenet/wavenet_config.h"
#include "model/wavenet/wavenet_registration.h"
#include "model/wavenet/xl_fast.h"

namespace nam::wavenet
{
namespace
{
const std::string kSliceChannelsUniform = "slice_channels_uniform";
}

std::unique_ptr<ModelConfig> create_wavenet_config(const nlohmann::json& config, double expected_sample_rate)
{
    if (config.is_object())
    {
        const auto layers = config.find("layers");
        if (layers != config.end() && layers->is_array())
        {
            // The first element that names a method decides for the whole model. Entries without a
            // slimmable object, or with an empty method, are passed over.
            for (const auto& element : *layers)
            {
                if (!element.is_object())
                    continue;
                const auto slim = element.find("slimmable");
                if (slim == element.end() || !slim->is_object())
                    continue;
                const std::string method = slim->value("method", std::string());
                if (method == kSliceChannelsUniform)
                    return nam::slimmable_wavenet::parse_slimmable_wavenet_config(config, expected_sample_rate);
                if (!method.empty())
                    throw std::runtime_error("SlimmableWavenet: unsupported slimmable method '" + method + "'");
            }
        }
    }
    // Only the yes or no matters here, so the last three arguments are null.
    if (xl_fast::is_xl_shape(config, nullptr, nullptr, nullptr))
        return xl_fast::create_xl_fast_config(config, expected_sample_rate);
    int channels = 0;
    if (a2_fast::is_a2_shape(config, &channels))
        return a2_fast::create_a2_fast_config(config, expected_sample_rate);
    // Files in the newer key form spell out every option; when their values describe exactly the XL
    // network, the fixed-size kernels run it just the same.
    WaveNetConfig network = parse_wavenet_config(config, expected_sample_rate);
    // An empty pointer means the parsed values are not the XL network. The general configuration
    // is moved from only after that.
    if (auto xl = xl_fast::create_xl_fast_config(network))
        return xl;
    return std::make_unique<WaveNetConfig>(std::move(network));
}

void register_wavenet_family(nam::ConfigParserRegistry& registry) { registry.add("WaveNet", create_wavenet_config); }

void register_architectures()
{
    auto& registry = nam::ConfigParserRegistry::instance();
    if (!registry.has("WaveNet"))
        registry.add("WaveNet", create_wavenet_config);
}

} // namespace nam::wavenet
