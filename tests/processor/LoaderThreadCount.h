#pragma once

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace virn::test
{

// The framework's convolution loader threads. Their name is too long for the system, so
// they keep the name of the thread that started them (the test's main thread); no other
// thread of the program is left unnamed that way.
inline int convolutionLoaderThreads()
{
    std::string mainName;
    std::ifstream self("/proc/self/comm");
    std::getline(self, mainName);
    int count = -1; // the main thread itself
    if (DIR* d = opendir("/proc/self/task"))
    {
        while (auto* e = readdir(d))
        {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == mainName)
                ++count;
        }
        closedir(d);
    }
    return count;
}

// Finished threads leave shortly after their owner stops them: the count is read once it
// has held still for a while.
inline int settledLoaderThreads()
{
    int last = convolutionLoaderThreads(), still = 0;
    for (int i = 0; i < 300 && still < 10; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int now = convolutionLoaderThreads();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

} // namespace virn::test
