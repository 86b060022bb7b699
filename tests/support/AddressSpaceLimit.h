#pragma once

// For a forked child that must meet an allocation failure: its address space is capped at what
// it maps now plus `extraBytes`, so an allocation larger than that fails with std::bad_alloc
// instead of taking the machine's memory.
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace virn::test
{

inline void limitAddressSpaceAboveNow(rlim_t extraBytes)
{
    rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
    setrlimit(RLIMIT_AS, &limit);
}

} // namespace virn::test
