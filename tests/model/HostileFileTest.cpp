/*
 * Builds model and impulse-response files as raw text or bytes and checks how the loader answers
 * them. Small builders nest or repeat pieces around a minimal valid model, a table pairs each file
 * with a part of the expected message, and one loop writes, loads and warms up every entry,
 * catching whatever either step throws. The remaining tests take the nesting limit and the
 * training-rate range at their exact edges, where one side must load and the other must throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/json_limits.h"
#include "model/loader.h"

namespace
{
// Files are written as text: a tree this deep could not even be printed by the JSON library.
std::string repeat(const std::string& piece, int times)
{
    std::string s;
    // Reserving first keeps a million repeats from copying the growing string again and again.
    s.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// The pieces are pasted in verbatim, so config and weights must be JSON already, and a non-empty
// extra has to begin with a comma because it follows the weights directly.
std::string model_text(const std::string& architecture, const std::string& config, const std::string& weights,
                       const std::string& extra = "")
{
    return "{\"version\":\"0.5.4\",\"architecture\":\"" + architecture + "\",\"config\":" + config
           + ",\"weights\":" + weights + extra + "}";
}

// About the smallest model that loads: one tap, no bias and therefore a single weight. Extra keys
// land beside the weights at the top level.
std::string linear_text(const std::string& extra = "")
{
    return model_text("Linear", "{\"receptive_field\":1,\"bias\":false}", "[0.5]", extra);
}

std::string sequential_chain(int depth)
{
    // Each level is a Sequential whose one child is the level below it.
    const std::string open = "{\"version\":\"0.5.4\",\"architecture\":\"Sequential\",\"config\":{\"models\":[";
    const std::string close = "]},\"weights\":[]}";
    // Each level opens three brackets, for the model object, its config and the models list, so a
    // chain of 10000 nests about 30000 deep.
    return repeat(open, depth) + linear_text() + repeat(close, depth);
}

std::string children(const std::string& architecture, int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            list += ",";
        // A Sequential lists its models bare, while a container wraps each one with a threshold.
        // The thresholds rise as 1, 2, 3 so that the number of submodels is what stands out.
        list += architecture == "Sequential"
                    ? linear_text()
                    : "{\"max_value\":" + std::to_string(i + 1) + ",\"model\":" + linear_text() + "}";
    }
    const char* key = architecture == "Sequential" ? "models" : "submodels";
    return model_text(architecture, std::string("{\"") + key + "\":[" + list + "]}", "[]");
}

// The rate arrives as text so that a spelling such as 1e9 reaches the parser unchanged.
std::string lstm_text(const std::string& rate)
{
    // One layer of hidden size 1: 8 weights, 4 biases, 2 initial states, a 1x1 head and its bias.
    return model_text("LSTM", "{\"num_layers\":1,\"input_size\":1,\"hidden_size\":1}",
                      "[" + repeat("0.1,", 15) + "0.1]", ",\"sample_rate\":" + rate);
}

using Bytes = std::string;
// WAV fields are little-endian, low byte first: 16384, which is 0x4000, is stored as the bytes 00
// 40.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Mono 16-bit PCM, eight samples, at the given rate.
Bytes wav_at_rate(uint32_t rate)
{
    Bytes fmt;
    put16(fmt, 1);
    put16(fmt, 1);
    put32(fmt, rate);
    // Bytes per second: one channel of two bytes makes two bytes a frame, which is also the block
    // size written next.
    put32(fmt, rate * 2);
    put16(fmt, 2);
    put16(fmt, 16);
    Bytes body = "WAVEfmt ";
    put32(body, static_cast<uint32_t>(fmt.size()));
    body += fmt + "data";
    put32(body, 16);
    for (int i = 0; i < 8; ++i)
        put16(body, i == 0 ? 16384 : 0);
    Bytes b = "RIFF";
    // The RIFF length counts what follows this field, which is exactly the body starting at WAVE.
    put32(b, static_cast<uint32_t>(body.size()));
    return b + body;
}

struct HostileCase
{
    // Serves as the scratch file's name, extension included, and as the trace label of a failure.
    const char* name;
    std::string contents;
    const char* message; // a piece of the refusal
};
} // namespace

// Files made to crash the loader (stack depth), to hang it (warm-up or resampling lengths that
// follow an absurd training rate) or to exhaust memory before their counts are checked: each
// is refused with a message.
TEST(HostileFiles, AreRefusedWithAMessage)
{
    const int deep = 100000;
    // In the WaveNet case with many arrays no array has more than 4 layers, but 1100 x 4 + 1 =
    // 4401 passes the limit of 4096, so the total over all arrays has to be counted. The wide
    // ConvNets ask for 2147483647 channels with one weight and expect the weight-count message.
    const HostileCase cases[] = {
        { "config_arrays.nam",
          model_text("Linear",
                     "{\"receptive_field\":1,\"bias\":false,\"x\":" + repeat("[", deep) + repeat("]", deep) + "}",
                     "[0.5]"),
          "nesting is deeper than 256 levels" },
        { "metadata_objects.nam", linear_text(",\"metadata\":" + repeat("{\"a\":", deep) + "1" + repeat("}", deep)),
          "nesting is deeper than 256 levels" },
        { "model_chain.nam", sequential_chain(10000), "nesting is deeper than 256 levels" },
        { "lstm_rate_high.nam", lstm_text("1e9"), "outside the supported 8 kHz to 384 kHz" },
        { "linear_rate_one.nam", linear_text(",\"sample_rate\":1"), "outside the supported" },
        { "linear_rate_tiny.nam", linear_text(",\"sample_rate\":1e-300"), "outside the supported" },
        { "linear_rate_huge.nam", linear_text(",\"sample_rate\":1e12"), "outside the supported" },
        { "linear_many_inputs.nam",
          model_text("Linear", "{\"receptive_field\":1,\"bias\":false,\"in_channels\":2147483647}", "[0.5]"),
          "at most 256 channels" },
        { "linear_many_both.nam",
          model_text("Linear",
                     "{\"receptive_field\":1,\"bias\":false,\"in_channels\":2147483647,\"out_channels\":2147483647}",
                     "[0.5]"),
          "at most 256 channels" },
        { "convnet_wide.nam",
          model_text("ConvNet",
                     "{\"channels\":2147483647,\"dilations\":[1,1,1,1],\"batchnorm\":true,\"activation\":\"Tanh\"}",
                     "[0.5]"),
          "Didn't touch all the weights" },
        { "convnet_wide_input.nam",
          model_text("ConvNet",
                     "{\"channels\":2147483647,\"in_channels\":2147483647,\"dilations\":[1],\"batchnorm\":false,"
                     "\"activation\":\"Tanh\"}",
                     "[0.5]"),
          "Didn't touch all the weights" },
        { "sequential_many.nam", children("Sequential", 2000), "more than 128 child models" },
        { "wavenet_many_layers.nam",
          model_text("WaveNet",
                     "{\"layers\":[{\"input_size\":1,\"condition_size\":1,\"head_size\":1,\"channels\":2,"
                     "\"kernel_size\":3,\"dilations\":["
                         + repeat("1,", 1000000)
                         + "1],\"activation\":\"Tanh\",\"gated\":false,\"head_bias\":false}],"
                           "\"head_scale\":0.02}",
                     "[0.5]"),
          "more than 4096 layers" },
        { "wavenet_many_arrays.nam",
          model_text("WaveNet",
                     "{\"layers\":["
                         + repeat("{\"input_size\":1,\"condition_size\":1,\"head_size\":1,\"channels\":1,"
                                  "\"kernel_size\":1,\"dilations\":[1,1,1,1],\"activation\":\"Tanh\",\"gated\":false,"
                                  "\"head_bias\":false},",
                                  1100)
                         + "{\"input_size\":1,\"condition_size\":1,\"head_size\":1,\"channels\":1,\"kernel_size\":1,"
                           "\"dilations\":[1],\"activation\":\"Tanh\",\"gated\":false,\"head_bias\":false}],"
                           "\"head_scale\":0.02}",
                     "[0.5]"),
          "more than 4096 layers" },
        { "container_many.nam", children("SlimmableContainer", 2000), "more than 128 submodels" },
        { "ir_rate_one.wav", wav_at_rate(1), "outside the supported" },
        { "ir_rate_high.wav", wav_at_rate(4000000), "outside the supported" },
    };
    virn_test::ScratchDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(c.name, c.contents);
        // Stays in place if nothing throws, so a file that was accepted fails the search below and
        // prints as loaded.
        std::string message = "(loaded)";
        try
        {
            // A refusal may come from the load or from the reset with its warm-up, and either one
            // counts.
            auto model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
            if (model)
                model->reset_and_warm_up(48000.0, 64);
        }
        catch (const std::exception& e)
        {
            message = e.what();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// The bound leaves room for every real file and holds at its edge; a stream's trailing text is
// left alone unless the whole input must be one value.
TEST(HostileFiles, NestingBoundEdges)
{
    const auto nested = [](int levels) { return repeat("[", levels) + repeat("]", levels); };
    EXPECT_NO_THROW(nam::parse_json_bounded(nested(nam::kMaxJsonNesting)));
    EXPECT_THROW(nam::parse_json_bounded(nested(nam::kMaxJsonNesting + 1)), nam::JsonTooDeepError);
    // The object around the arrays adds one level, so objects and arrays must share one count.
    EXPECT_THROW(nam::parse_json_bounded("{\"a\":" + nested(nam::kMaxJsonNesting) + "}"), nam::JsonTooDeepError);
    // Brackets inside strings are text, not nesting.
    EXPECT_NO_THROW(nam::parse_json_bounded("[\"" + repeat("[", 1000) + "\"]"));
    EXPECT_THROW(nam::parse_json_bounded("[1] [2]"), nlohmann::json::parse_error);
    std::istringstream stream("[1] trailing");
    EXPECT_EQ(nam::parse_json_bounded(stream, false), nlohmann::json::array({ 1 }));
}

// Rates at the edges of the accepted range load; an unknown rate (absent, or zero) stays unknown.
TEST(HostileFiles, TrainingRateRangeEdges)
{
    virn_test::ScratchDir dir;
    for (const char* rate : { "8000", "384000", "0" })
    {
        SCOPED_TRACE(rate);
        EXPECT_NO_THROW(nam::load_model_file(dir.file("edge.nam", linear_text(std::string(",\"sample_rate\":") + rate)),
                                             nam::kLoadFlagOverrideWarmUpDefault));
    }
    // Rounding 7999.9 up or cutting 384000.5 down would let these in, so the range has to be
    // tested on the rate with its fraction.
    for (const char* rate : { "7999.9", "384000.5" })
    {
        SCOPED_TRACE(rate);
        EXPECT_THROW(nam::load_model_file(dir.file("out.nam", linear_text(std::string(",\"sample_rate\":") + rate)),
                                          nam::kLoadFlagOverrideWarmUpDefault),
                     std::runtime_error);
    }
}
