#pragma once
// Nonlinearities applied in place to intermediate signals, their JSON configuration and the
// factory that turns a configuration into a shared activation object. Activation objects are
// immutable, so one object may be applied by several models on several threads at once.

#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

namespace nam
{
enum class ActivationType : int
{
    Tanh = 0,
    Hardtanh = 1,
    Fasttanh = 2,
    ReLU = 3,
    LeakyReLU = 4,
    PReLU = 5,
    Sigmoid = 6,
    SiLU = 7,
    Hardswish = 8,
    LeakyHardtanh = 9,
    Softsign = 10,
};

struct ActivationConfig
{
    ActivationType type = ActivationType::Tanh;
    std::optional<float> negative_slope;
    std::optional<std::vector<float>> negative_slopes;
    std::optional<float> min_val;
    std::optional<float> max_val;
    std::optional<float> min_slope;
    std::optional<float> max_slope;

    ActivationConfig() = default;
    ActivationConfig(ActivationType t) : type(t) {}
};

// A name ("Tanh", ...) or an object {"type": name, parameters...}. Throws std::runtime_error
// "Unknown activation type: <name>" or "Invalid activation config: expected string or object";
// the JSON library's type errors pass through.
ActivationConfig activation_config_from_json(const nlohmann::json& value);

namespace activations
{
class Activation
{
public:
    virtual ~Activation() = default;
    // Flat form: count floats in place; a count of 0 or less does nothing.
    virtual void apply(float* data, int count) const = 0;
    // Column-block form: whole columns of a column-major matrix (rows = channels), contiguous.
    virtual void apply_columns(float* data, int rows, int cols) const { apply(data, rows * cols); }
    // Second contiguous column-block form; kept for symmetry with apply_columns.
    virtual void apply_columns_contiguous(float* data, int rows, int cols) const { apply(data, rows * cols); }
    // Whole-matrix form (column-major, rows = channels).
    virtual void apply_matrix(float* data, int rows, int cols) const { apply(data, rows * cols); }

    // Conveniences over Eigen storage.
    void apply(Eigen::MatrixXf& matrix) const
    {
        apply_matrix(matrix.data(), static_cast<int>(matrix.rows()), static_cast<int>(matrix.cols()));
    }
    void apply_leading_columns(Eigen::MatrixXf& matrix, int cols) const
    {
        apply_columns(matrix.data(), static_cast<int>(matrix.rows()), cols);
    }
};

class ActivationTanh : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationHardTanh : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationFastTanh : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationReLU : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationLeakyReLU : public Activation
{
public:
    using Activation::apply;
    constexpr explicit ActivationLeakyReLU(float negative_slope = 0.01f) : negative_slope(negative_slope) {}
    void apply(float* data, int count) const override;
    float get_negative_slope() const { return negative_slope; }

private:
    float negative_slope;
};

class ActivationPReLU : public Activation
{
public:
    using Activation::apply;
    // Throws std::invalid_argument for an empty slope list.
    explicit ActivationPReLU(std::vector<float> negative_slopes);
    void apply(float* data, int count) const override;
    void apply_matrix(float* data, int rows, int cols) const override;
    const std::vector<float>& get_negative_slopes() const { return negative_slopes; }

private:
    std::vector<float> negative_slopes;
};

class ActivationSigmoid : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationSwish : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationHardSwish : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

class ActivationLeakyHardTanh : public Activation
{
public:
    using Activation::apply;
    constexpr ActivationLeakyHardTanh(float min_val, float max_val, float min_slope, float max_slope)
        : min_val(min_val), max_val(max_val), min_slope(min_slope), max_slope(max_slope)
    {
    }
    void apply(float* data, int count) const override;

private:
    float min_val, max_val, min_slope, max_slope;
};

class ActivationSoftsign : public Activation
{
public:
    using Activation::apply;
    void apply(float* data, int count) const override;
};

// Wraps an object that outlives every user (a static) without taking ownership.
std::shared_ptr<Activation> make_singleton_ptr(Activation& activation);

// The process-wide shared activation of that name ("Tanh", "LeakyReLU", ...), or empty.
std::shared_ptr<Activation> get_singleton(const std::string& name);
} // namespace activations

// The shared singleton for a parameterless type, a new object for a parameterised one; an
// empty pointer for a type value outside the enumeration.
std::shared_ptr<activations::Activation> make_activation(const ActivationConfig& config);
} // namespace nam
