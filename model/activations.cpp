/*
 * Applies nonlinearities in place and turns JSON settings into activation objects. An apply that
 * has vector kernels asks the CPU checks for the widest one it may run and otherwise loops over
 * the scalar formula; the others are plain loops. Configuration passes through
 * activation_config_from_json, which resolves the name and collects parameters, and then
 * make_activation, which hands out a process-wide object or builds one with its own parameters.
 * The map of shared objects is not modified once built, so lookups need no lock.
 */
#include "model/activations.h"

#include <map>
#include <stdexcept>
#include <string>

#include "model/activation_kernels.h"
#include "model/cpu_features.h"

namespace nam
{
namespace activations
{
using namespace kernels;

// The AVX-512 kernel hands a remainder of 8 to 15 values to the AVX2 one, so avx512_usable() may
// be true only where AVX2 and FMA work too. The three paths follow the same rounding steps, so the
// choice affects speed, not results.
void ActivationTanh::apply(float* data, int count) const
{
    if (count <= 0)
        return;
    if (avx512_usable())
        return tanh_avx512(data, count);
    if (cpu_has_avx2_fma())
        return tanh_avx2(data, count);
    for (int i = 0; i < count; ++i)
        data[i] = tanh_value(data[i]);
}

void ActivationHardTanh::apply(float* data, int count) const
{
    if (count <= 0)
        return;
    if (cpu_has_avx2_fma())
        return hardtanh_avx2(data, count);
    for (int i = 0; i < count; ++i)
        data[i] = hardtanh_value(data[i]);
}

void ActivationFastTanh::apply(float* data, int count) const
{
    if (count <= 0)
        return;
    if (cpu_has_avx2_fma())
        return fasttanh_avx2(data, count);
    for (int i = 0; i < count; ++i)
        data[i] = fasttanh_value(data[i]);
}

void ActivationReLU::apply(float* data, int count) const
{
    // A NaN fails the comparison and comes out as 0, whereas LeakyReLU and PReLU multiply it by
    // the slope and keep it NaN.
    for (int i = 0; i < count; ++i)
        data[i] = data[i] > 0.0f ? data[i] : 0.0f;
}

void ActivationLeakyReLU::apply(float* data, int count) const
{
    if (count <= 0)
        return;
    if (cpu_has_avx2_fma())
        return leaky_relu_avx2(data, count, negative_slope);
    for (int i = 0; i < count; ++i)
        data[i] = leaky_relu_value(data[i], negative_slope);
}

ActivationPReLU::ActivationPReLU(std::vector<float> slopes) : negative_slopes(std::move(slopes))
{
    // Tests the member because the parameter has been moved from. Both apply forms take an index
    // modulo the slope count, so an empty list would divide by zero there.
    if (negative_slopes.empty())
        throw std::invalid_argument("PReLU needs at least one negative slope");
}

// Slopes repeat along the flat index: with 2 slopes, data[3] uses slope 1. On a column-major block
// this is one slope per row, as in apply_matrix, when the row count is a multiple of the slope
// count.
void ActivationPReLU::apply(float* data, int count) const
{
    const size_t n = negative_slopes.size();
    for (int i = 0; i < count; ++i)
    {
        const float x = data[i];
        data[i] = x > 0.0f ? x : x * negative_slopes[static_cast<size_t>(i) % n];
    }
}

// The slope depends on the row alone, whatever the row count: with 3 rows and 2 slopes, rows 0 and
// 2 use slope 0 and row 1 uses slope 1.
void ActivationPReLU::apply_matrix(float* data, int rows, int cols) const
{
    if (rows <= 0 || cols <= 0)
        return;
    const size_t n = negative_slopes.size();
    for (int r = 0; r < rows; ++r)
    {
        const float slope = negative_slopes[static_cast<size_t>(r) % n];
        for (int c = 0; c < cols; ++c)
        {
            // Column-major position, widened before multiplying so that a large matrix cannot
            // overflow int. With 3 rows, column 2 of row 1 is element 7.
            float& x = data[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)];
            x = x > 0.0f ? x : x * slope;
        }
    }
}

void ActivationSigmoid::apply(float* data, int count) const
{
    // For a strongly negative input such as -100 the exponential overflows to infinity and the
    // quotient becomes 0, the correct limit.
    for (int i = 0; i < count; ++i)
        data[i] = 1.0f / (std::exp(-data[i]) + 1.0f);
}

void ActivationSwish::apply(float* data, int count) const
{
    for (int i = 0; i < count; ++i)
    {
        const float x = data[i];
        data[i] = x * (1.0f / (std::exp(-x) + 1.0f));
    }
}

void ActivationHardSwish::apply(float* data, int count) const
{
    if (count <= 0)
        return;
    if (cpu_has_avx2_fma())
        return hardswish_avx2(data, count);
    for (int i = 0; i < count; ++i)
        data[i] = hardswish_value(data[i]);
}

void ActivationLeakyHardTanh::apply(float* data, int count) const
{
    if (count <= 0)
        return;
    if (cpu_has_avx2_fma())
        return leaky_hardtanh_avx2(data, count, min_val, max_val, min_slope, max_slope);
    for (int i = 0; i < count; ++i)
        data[i] = leaky_hardtanh_value(data[i], min_val, max_val, min_slope, max_slope);
}

void ActivationSoftsign::apply(float* data, int count) const
{
    // The denominator is at least 1, so zero input needs no special case; 3 gives 3 / 4 = 0.75.
    for (int i = 0; i < count; ++i)
        data[i] = data[i] / (std::fabs(data[i]) + 1.0f);
}

std::shared_ptr<Activation> make_singleton_ptr(Activation& activation)
{
    // The empty deleter keeps the last shared_ptr from calling delete on an object that was never
    // allocated with new.
    return std::shared_ptr<Activation>(&activation, [](Activation*) {});
}

namespace
{
ActivationTanh tanh_singleton;
ActivationHardTanh hardtanh_singleton;
ActivationFastTanh fasttanh_singleton;
ActivationReLU relu_singleton;
// The same slope that activation_config_from_json fills in when an object gives none, so both
// routes yield the same function.
ActivationLeakyReLU leaky_relu_singleton(0.01f);
ActivationSigmoid sigmoid_singleton;
ActivationSwish silu_singleton;
ActivationHardSwish hardswish_singleton;
ActivationSoftsign softsign_singleton;

// Built on first use, so that a model loaded from another translation unit's static
// initialisation still finds every entry.
const std::map<std::string, std::shared_ptr<Activation>>& activation_singletons()
{
    static const std::map<std::string, std::shared_ptr<Activation>> singletons = {
        { "Tanh", make_singleton_ptr(tanh_singleton) },
        { "Hardtanh", make_singleton_ptr(hardtanh_singleton) },
        { "Fasttanh", make_singleton_ptr(fasttanh_singleton) },
        { "ReLU", make_singleton_ptr(relu_singleton) },
        { "LeakyReLU", make_singleton_ptr(leaky_relu_singleton) },
        { "Sigmoid", make_singleton_ptr(sigmoid_singleton) },
        { "SiLU", make_singleton_ptr(silu_singleton) },
        { "Hardswish", make_singleton_ptr(hardswish_singleton) },
        { "Softsign", make_singleton_ptr(softsign_singleton) },
    };
    return singletons;
}

// Filled before main as well, so that no audio-thread caller ever pays for the first build.
[[maybe_unused]] const bool singletons_ready = !activation_singletons().empty();
} // namespace

// An unknown name gives an empty pointer, not an exception. That includes "PReLU" and
// "LeakyHardtanh", which are valid configuration names but have no shared object.
std::shared_ptr<Activation> get_singleton(const std::string& name)
{
    const auto& map = activation_singletons();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}
} // namespace activations

namespace
{
// Lookup is case-sensitive, so "tanh" is unknown; only the leaky hard tanh is listed under two
// spellings.
const std::map<std::string, ActivationType>& activation_type_names()
{
    static const std::map<std::string, ActivationType> names = {
        { "Tanh", ActivationType::Tanh },
        { "Hardtanh", ActivationType::Hardtanh },
        { "Fasttanh", ActivationType::Fasttanh },
        { "ReLU", ActivationType::ReLU },
        { "LeakyReLU", ActivationType::LeakyReLU },
        { "PReLU", ActivationType::PReLU },
        { "Sigmoid", ActivationType::Sigmoid },
        { "SiLU", ActivationType::SiLU },
        { "Hardswish", ActivationType::Hardswish },
        { "LeakyHardtanh", ActivationType::LeakyHardtanh },
        { "LeakyHardTanh", ActivationType::LeakyHardtanh },
        { "Softsign", ActivationType::Softsign },
    };
    return names;
}

ActivationType type_from_name(const std::string& name)
{
    const auto& names = activation_type_names();
    const auto it = names.find(name);
    if (it == names.end())
        throw std::runtime_error("Unknown activation type: " + name);
    return it->second;
}
} // namespace

ActivationConfig activation_config_from_json(const nlohmann::json& value)
{
    // The string form leaves every optional parameter unset, and make_activation supplies the
    // defaults.
    if (value.is_string())
        return ActivationConfig(type_from_name(value.get<std::string>()));
    if (!value.is_object())
        throw std::runtime_error("Invalid activation config: expected string or object");

    if (!value.contains("type"))
        throw std::runtime_error("Invalid activation config: object has no \"type\"");
    ActivationConfig config(type_from_name(value.at("type").get<std::string>()));
    switch (config.type)
    {
    case ActivationType::LeakyReLU:
        // Always set here, so {"type": "LeakyReLU"} produces a new object with slope 0.01, while
        // the bare string "LeakyReLU" produces the shared one.
        config.negative_slope = value.value("negative_slope", 0.01f);
        break;
    case ActivationType::LeakyHardtanh:
        config.min_val = value.value("min_val", -1.0f);
        config.max_val = value.value("max_val", 1.0f);
        config.min_slope = value.value("min_slope", 0.01f);
        config.max_slope = value.value("max_slope", 0.01f);
        break;
    case ActivationType::PReLU:
        // The single slope wins if both keys are present, and the list is then not read. With
        // neither key both fields stay unset and make_activation falls back to 0.01.
        if (value.contains("negative_slope"))
            config.negative_slope = value.at("negative_slope").get<float>();
        else if (value.contains("negative_slopes"))
        {
            config.negative_slopes = value.at("negative_slopes").get<std::vector<float>>();
            if (config.negative_slopes->empty())
                throw std::runtime_error("Invalid activation config: PReLU \"negative_slopes\" must not be empty");
        }
        break;
    default:
        break;
    }
    return config;
}

std::shared_ptr<activations::Activation> make_activation(const ActivationConfig& config)
{
    using namespace activations;
    switch (config.type)
    {
    case ActivationType::Tanh:
        return get_singleton("Tanh");
    case ActivationType::Hardtanh:
        return get_singleton("Hardtanh");
    case ActivationType::Fasttanh:
        return get_singleton("Fasttanh");
    case ActivationType::ReLU:
        return get_singleton("ReLU");
    case ActivationType::Sigmoid:
        return get_singleton("Sigmoid");
    case ActivationType::SiLU:
        return get_singleton("SiLU");
    case ActivationType::Hardswish:
        return get_singleton("Hardswish");
    case ActivationType::Softsign:
        return get_singleton("Softsign");
    case ActivationType::LeakyReLU:
        if (config.negative_slope)
            return std::make_shared<ActivationLeakyReLU>(*config.negative_slope);
        return get_singleton("LeakyReLU");
    case ActivationType::PReLU:
        // In a config built by hand with both fields set, a non-empty list takes precedence over
        // the single slope.
        if (config.negative_slopes && !config.negative_slopes->empty())
            return std::make_shared<ActivationPReLU>(*config.negative_slopes);
        // The braces make a one-element list; parentheses would convert the slope to a size, and
        // 0.01 would give an empty vector.
        if (config.negative_slope)
            return std::make_shared<ActivationPReLU>(std::vector<float> { *config.negative_slope });
        // Reached only with an empty list and no single slope. Throwing keeps that apart from no
        // slopes at all, which gets the default below.
        if (config.negative_slopes)
            throw std::invalid_argument("PReLU needs at least one negative slope");
        return std::make_shared<ActivationPReLU>(std::vector<float> { 0.01f });
    case ActivationType::LeakyHardtanh:
        return std::make_shared<ActivationLeakyHardTanh>(config.min_val.value_or(-1.0f), config.max_val.value_or(1.0f),
                                                         config.min_slope.value_or(0.01f),
                                                         config.max_slope.value_or(0.01f));
    }
    // Every enumerator returns or throws above. With no default label, compilers can warn when a
    // new enumerator lacks a case.
    return nullptr;
}
} // namespace nam
