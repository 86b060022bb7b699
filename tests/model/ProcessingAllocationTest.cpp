// Processing must not allocate: the C allocator is wrapped for the whole test program (operator
// new and Eigen both end in it) and counts calls made on a thread while that thread asks.
// Sanitizer builds bring their own allocator, so the check is skipped there.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "ModelZooSupport.h"
#include "model/activations.h"
#include "model/loader.h"
#include "model/registry.h"
#include "model/slimmable_model.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIRN_COUNT_ALLOCATIONS 0
#else
#define VIRN_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

inline void note_allocation()
{
    if (counting)
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if VIRN_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);

    void* malloc(size_t n)
    {
        note_allocation();
        return __libc_malloc(n);
    }
    void* calloc(size_t a, size_t b)
    {
        note_allocation();
        return __libc_calloc(a, b);
    }
    void* realloc(void* p, size_t n)
    {
        note_allocation();
        return __libc_realloc(p, n);
    }
    void* memalign(size_t alignment, size_t n)
    {
        note_allocation();
        return __libc_memalign(alignment, n);
    }
    void* aligned_alloc(size_t alignment, size_t n)
    {
        note_allocation();
        return __libc_memalign(alignment, n);
    }
    int posix_memalign(void** out, size_t alignment, size_t n)
    {
        note_allocation();
        *out = __libc_memalign(alignment, n);
        return *out ? 0 : ENOMEM;
    }
}
#endif

namespace
{
class CountAllocations
{
public:
    CountAllocations()
    {
        allocations = 0;
        counting = true;
    }
    ~CountAllocations() { counting = false; }
    long count() const { return allocations.load(); }
};

TEST(ProcessingAllocation, CounterSeesAllocations)
{
    if (!VIRN_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers replace the allocator";
    CountAllocations counter;
    auto* v = new std::vector<float>(100);
    Eigen::MatrixXf m(30, 30);
    delete v;
    EXPECT_GE(counter.count(), 2);
}

void process_without_allocating(const std::string& name, nam::DSP& model, int max_block)
{
    model.reset_and_warm_up(48000.0, max_block);
    const auto x = virn_test::random_signal(static_cast<size_t>(max_block) * 40, 5);
    std::vector<float> y(x.size());
    float* in = const_cast<float*>(x.data());
    float* out = y.data();
    auto* slim = dynamic_cast<nam::SlimmableModel*>(&model);
    CountAllocations counter; // from the very first block after Reset
    size_t pos = 0;
    int step = 0;
    for (int n : { max_block, 1, max_block / 2, 7, max_block, 3 })
    {
        for (int rep = 0; rep < 5 && pos + static_cast<size_t>(n) <= x.size(); ++rep)
        {
            float* i = in + pos;
            float* o = out + pos;
            model.process(&i, &o, n);
            pos += static_cast<size_t>(n);
            if (slim)
                slim->set_slim_value((step++ % 3) / 2.0);
        }
    }
    EXPECT_EQ(counter.count(), 0) << name << " allocated while processing";
}

TEST(ProcessingAllocation, EveryModelKind)
{
    if (!VIRN_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers replace the allocator";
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
    if (!VIRN_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers replace the allocator";
    const auto path = virn_test::real_capture_path();
    if (!std::filesystem::exists(path) || !nam::ConfigParserRegistry::instance().has("WaveNet"))
        GTEST_SKIP() << "the real capture or the WaveNet family is not available";
    auto model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
    process_without_allocating("WaveNet capture", *model, 256);
}

TEST(ProcessingAllocation, Activations)
{
    if (!VIRN_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizers replace the allocator";
    std::vector<std::shared_ptr<nam::activations::Activation>> all;
    for (const char* name : { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU",
                              "Hardswish", "LeakyHardtanh", "Softsign" })
        all.push_back(nam::make_activation(nam::activation_config_from_json(name)));
    Eigen::MatrixXf m = Eigen::MatrixXf::Random(16, 64);
    CountAllocations counter;
    for (auto& a : all)
    {
        a->apply(m);
        a->apply_leading_columns(m, 10);
    }
    EXPECT_EQ(counter.count(), 0);
}
} // namespace
