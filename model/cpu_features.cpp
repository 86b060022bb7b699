#include "model/cpu_features.h"

#include <atomic>
#include <cstdlib>

namespace nam
{
namespace
{
std::atomic<bool> g_hold_back_avx512 { false };
} // namespace

bool cpu_has_avx2_fma()
{
    static const bool supported = [] {
        // A developer switch to exercise the portable paths on a machine that has AVX2.
        if (const char* off = std::getenv("VIRN_MODEL_NO_AVX2"); off != nullptr && off[0] != '\0' && off[0] != '0')
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }();
    return supported;
}

bool cpu_has_avx512()
{
    static const bool supported = [] {
        // A developer switch to compare the AVX2 paths on a machine that has AVX-512.
        if (const char* off = std::getenv("VIRN_MODEL_NO_AVX512"); off != nullptr && off[0] != '\0' && off[0] != '0')
            return false;
        if (!cpu_has_avx2_fma())
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
        return false;
#endif
    }();
    return supported;
}

bool avx512_usable() { return cpu_has_avx512() && !g_hold_back_avx512.load(std::memory_order_relaxed); }
void hold_back_avx512(bool hold) { g_hold_back_avx512.store(hold, std::memory_order_relaxed); }
} // namespace nam
