/*
 * Feeds damaged model files to the loader and checks that each one either loads and runs or is
 * refused with a standard exception. load_damaged writes a mutated text to disk, loads it, counts
 * the result and passes a loaded model to prepare_and_run. The output values are not checked; what
 * counts is getting through without a crash or a foreign exception. The tests apply this to every
 * model in the zoo, to files with extreme sample rates and to a real capture if one is present.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "ModelZooSupport.h"
#include "model/loader.h"
#include "model/registry.h"

namespace
{
// Damages a model file the ways files get damaged: cut short, bytes changed, numbers replaced
// by extreme or wrong-typed values, pieces dropped or repeated.
std::string mutate(const std::string& text, std::mt19937& rng)
{
    std::string s = text;
    // Gives an index from 0 to n - 1, or 0 for n = 0, so callers that index s with it need s to be
    // non-empty.
    auto pick = [&](size_t n) {
        return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n == 0 ? 0 : n - 1)(rng));
    };
    // All of these are valid JSON tokens, so swapping one in for a number can leave a file that
    // still parses and gets as far as the configuration checks.
    static const char* replacements[] = { "-1",         "0",    "1e300",  "99999999", "-2147483648", "2147483647",
                                          "4294967296", "1.5",  "true",   "null",     "\"x\"",       "[]",
                                          "{}",         "-0.0", "1e-300", "65537" };
    // One to three edits. An edit can empty the text, and the loop then stops before the next one
    // would index into it.
    const int edits = 1 + static_cast<int>(pick(3));
    for (int e = 0; e < edits && !s.empty(); ++e)
    {
        switch (pick(5))
        {
        case 0: // cut short
            s.resize(pick(s.size()));
            break;
        case 1: // one byte changed
            // Yields codes 32 to 126, the printable ASCII range.
            s[pick(s.size())] = static_cast<char>(32 + pick(95));
            break;
        case 2: // a number replaced
        {
            // Random probing for a digit; if 50 tries miss, this edit changes nothing.
            for (int tries = 0; tries < 50; ++tries)
            {
                const size_t at = pick(s.size());
                if (!std::isdigit(static_cast<unsigned char>(s[at])))
                    continue;
                size_t begin = at, end = at;
                // Widens the hit to the whole number: landing on the 5 of -12.5e-3 takes in
                // everything from the minus to the 3. A letter e touching the digits is taken as
                // well.
                while (begin > 0
                       && (std::isdigit(static_cast<unsigned char>(s[begin - 1])) || s[begin - 1] == '.'
                           || s[begin - 1] == '-' || s[begin - 1] == 'e'))
                    --begin;
                while (end < s.size()
                       && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' || s[end] == 'e'
                           || s[end] == '-'))
                    ++end;
                s.replace(begin, end - begin, replacements[pick(std::size(replacements))]);
                break;
            }
            break;
        }
        case 3: // a piece dropped
        {
            const size_t at = pick(s.size());
            // Drops 0 to 64 bytes, limited to what is left after the start.
            s.erase(at, pick(std::min<size_t>(64, s.size() - at) + 1));
            break;
        }
        default: // a piece repeated
        {
            const size_t at = pick(s.size());
            // Repeats 1 to 48 bytes, fewer near the end. substr returns a copy, so inserting into
            // the same string is no conflict.
            s.insert(at, s.substr(at, pick(48) + 1));
            break;
        }
        }
    }
    return s;
}

struct Outcome
{
    int loaded = 0;
    int refused = 0;
};

// Whatever loads must also prepare and run (or refuse to prepare) safely.
void prepare_and_run(nam::DSP& model, double rate)
{
    try
    {
        // Damaged numbers can ask for an enormous warm-up, which would stall hundreds of rounds,
        // so long ones are switched off before Reset.
        if (model.warm_up_samples() > 50000)
            model.set_warm_up_on_reset(false);
        model.Reset(rate, 64);
        std::vector<std::vector<float>> in(static_cast<size_t>(model.get_in_channels()),
                                           virn_test::random_signal(64, 1));
        std::vector<std::vector<float>> out(static_cast<size_t>(model.get_out_channels()), std::vector<float>(64));
        // process takes one pointer per channel; the vectors above own the samples and must
        // outlive both calls.
        std::vector<float*> ip, op;
        for (auto& c : in)
            ip.push_back(c.data());
        for (auto& c : out)
            op.push_back(c.data());
        // A full block, then a shorter one that continues from the state the first left behind.
        model.process(ip.data(), op.data(), 64);
        model.process(ip.data(), op.data(), 17);
    }
    catch (const std::exception&)
    {
    }
}

void load_damaged(const std::string& original, int rounds, uint32_t seed, Outcome& outcome)
{
    virn_test::ScratchDir dir;
    // One generator serves all rounds, so each round's damage differs while the seed fixes the
    // whole sequence.
    std::mt19937 rng(seed);
    const auto path = dir.path("damaged.nam");
    for (int round = 0; round < rounds; ++round)
    {
        const std::string text = mutate(original, rng);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the loader opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        std::unique_ptr<nam::DSP> model;
        try
        {
            model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
        }
        catch (const std::exception&)
        {
            // Counts standard exceptions; anything else thrown would leave the function and fail
            // the test.
            ++outcome.refused;
            continue;
        }
        ++outcome.loaded;
        // A rate that is missing, zero or negative falls back to 48000.
        const double rate = model->get_expected_sample_rate() > 0 ? model->get_expected_sample_rate() : 48000.0;
        prepare_and_run(*model, rate);
    }
}

TEST(DamagedFiles, EveryModelKindLoadsOrIsRefusedCleanly)
{
    Outcome outcome;
    uint32_t seed = 1;
    for (const auto& [name, json] : virn_test::model_zoo())
    {
        SCOPED_TRACE(name);
        load_damaged(json.dump(), 250, seed++, outcome);
        // Pretty-printed text moves the cut and change points around.
        load_damaged(json.dump(1), 100, seed++, outcome);
    }
    // Both outcomes have to occur, otherwise the damage was too mild or too harsh to test
    // anything.
    EXPECT_GT(outcome.refused, 0);
    EXPECT_GT(outcome.loaded, 0) << "no damaged file loaded at all; the test would not reach the models";
}

// A file's sample rate is any double: played at an ordinary rate, every model kind loads and runs,
// or is refused, without a conversion overflowing (the sanitizer build checks those).
TEST(DamagedFiles, AbsurdSampleRatesLoadAndRunOrAreRefused)
{
    virn_test::ScratchDir dir;
    const auto path = dir.path("rate.nam");
    for (const auto& [name, json] : virn_test::model_zoo())
        for (const double claimed : { 1e300, 1e20, 4e9, 1e-300, 5e-324 })
        {
            SCOPED_TRACE(name + " at " + std::to_string(claimed));
            auto file = json;
            // 4e9 is beyond a 32-bit int, and dividing 48000 by 5e-324 gives infinity, so both
            // ends strain rate conversions.
            file["sample_rate"] = claimed;
            std::ofstream(path, std::ios::binary | std::ios::trunc) << file.dump();
            std::unique_ptr<nam::DSP> model;
            try
            {
                model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
            }
            catch (const std::exception&)
            {
                continue;
            }
            // Played at 48000 and not at the claimed rate, so the model has to cope with the gap
            // between the two.
            prepare_and_run(*model, 48000.0);
        }
}

TEST(DamagedFiles, RealCapture)
{
    const auto path = virn_test::real_capture_path();
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "real capture not found at " << path;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    Outcome outcome;
    load_damaged(text.str(), 150, 99, outcome);
    EXPECT_GT(outcome.refused, 0);
    // With the WaveNet parser registered no minimum of loaded files is demanded; without it each
    // damaged copy must be refused.
    if (!nam::ConfigParserRegistry::instance().has("WaveNet"))
    {
        EXPECT_EQ(outcome.loaded, 0) << "without the WaveNet family nothing of this file can load";
    }
}
} // namespace
