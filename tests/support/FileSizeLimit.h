#pragma once

// For as long as it lives, no file of this process may grow past the given size: a write beyond it
// is cut short or fails with EFBIG, as on a full disk, instead of raising SIGXFSZ.
#include <csignal>
#include <sys/resource.h>

namespace virn::test
{

struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        auto small = before;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    rlimit before {};
};

} // namespace virn::test
