// Processing must not allocate: the test support counts every C allocation (operator new and
// Eigen both end in one) made on a thread while that thread asks.
#include <gtest/gtest.h>

#include <atomic>

#include "ModelZooSupport.h"
#include "model/activations.h"
#include "model/loader.h"
#include "model/registry.h"
#include "model/slimmable_model.h"
#include "tests/support/CountingAllocator.h"

namespace
{
// Counts from zero on this thread for as long as it lives.
class CountAllocations
{
public:
    // The member below is constructed before this body runs, so counting is already on when the
    // total goes to zero, and whatever was counted earlier is dropped. A second instance made
    // while one is in use would also clear the first one's total.
    CountAllocations() { virn::test::countedAllocations = 0; }
    long count() const { return virn::test::countedAllocations.load(); }

private:
    // Ties the counting to this object's lifetime.
    virn::test::CountAllocations counting;
};

TEST(ProcessingAllocation, CounterSeesAllocations)
{
    CountAllocations counter;
    auto* v = new std::vector<float>(100);
    Eigen::MatrixXf m(30, 30);
    delete v;
    // The vector object, its 100 floats and the 900-element matrix can each allocate. Asking for
    // two leaves room for one that the compiler is allowed to elide.
    EXPECT_GE(counter.count(), 2);
}

void process_without_allocating(const std::string& name, nam::DSP& model, int max_block)
{
    // The reset, the signal, the output buffer and the cast all come before the counter exists, so
    // their allocations are not charged to processing.
    model.reset_and_warm_up(48000.0, max_block);
    const auto x = virn_test::random_signal(static_cast<size_t>(max_block) * 40, 5);
    std::vector<float> y(x.size());
    float* in = const_cast<float*>(x.data());
    float* out = y.data();
    auto* slim = dynamic_cast<nam::SlimmableModel*>(&model);
    CountAllocations counter; // from the very first block after Reset
    long offThread = 0;       // the size changes readied off the audio thread, as the program does
    size_t pos = 0;
    int step = 0;
    // Uneven sizes follow one another without a reset. At 256 the five repeats use 5 * 651 = 3255
    // of the 10240 samples.
    for (int n : { max_block, 1, max_block / 2, 7, max_block, 3 })
    {
        for (int rep = 0; rep < 5 && pos + static_cast<size_t>(n) <= x.size(); ++rep)
        {
            float* i = in + pos;
            float* o = out + pos;
            model.process(&i, &o, n);
            pos += static_cast<size_t>(n);
            if (slim)
            {
                // Cycles through 0, 0.5 and 1, so that a slimmable model changes size between
                // blocks.
                const double value = (step++ % 3) / 2.0;
                // Only what prepare_slim_value allocates is subtracted. The set_slim_value call
                // after it stays in the total and so must not allocate.
                const long before = counter.count();
                slim->prepare_slim_value(value);
                offThread += counter.count() - before;
                slim->set_slim_value(value);
            }
        }
    }
    EXPECT_EQ(counter.count() - offThread, 0) << name << " allocated while processing";
}

TEST(ProcessingAllocation, EveryModelKind)
{
    for (const auto& [name, json] : virn_test::model_zoo())
    {
        auto model = nam::model_from_json(json, 0);
        process_without_allocating(name, *model, 256);
    }
    auto long_ir = nam::model_from_json(virn_test::zoo_linear(48000, "auto", 9), 0);
    process_without_allocating("Linear 48000 taps", *long_ir, 512);
}

TEST(ProcessingAllocation, RealWaveNetCapture)
{
    const auto path = virn_test::real_capture_path();
    if (!std::filesystem::exists(path) || !nam::ConfigParserRegistry::instance().has("WaveNet"))
        GTEST_SKIP() << "the real capture or the WaveNet family is not available";
    auto model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
    process_without_allocating("WaveNet capture", *model, 256);
}

TEST(ProcessingAllocation, Activations)
{
    std::vector<std::shared_ptr<nam::activations::Activation>> all;
    for (const char* name : { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU",
                              "Hardswish", "LeakyHardtanh", "Softsign" })
        all.push_back(nam::make_activation(nam::activation_config_from_json(name)));
    Eigen::MatrixXf m = Eigen::MatrixXf::Random(16, 64);
    // The activations and the matrix are made before the counter, leaving only the two apply calls
    // to be counted.
    CountAllocations counter;
    for (auto& a : all)
    {
        a->apply(m);
        a->apply_leading_columns(m, 10);
    }
    EXPECT_EQ(counter.count(), 0);
}
} // namespace
