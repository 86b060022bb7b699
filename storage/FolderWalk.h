#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Bounds of every walk below a folder that a rig or session named: how deep, how many
// entries and how long, per starting folder.
struct FolderWalkLimits
{
    int levels = 4;        // the folder itself and three levels below it
    int maxEntries = 5000; // files and folders together
    double maxMilliseconds = 250.0;
};

// Walks below root breadth first within the limits; visit returns true to stop.
template <typename Visit> void walkBelow(const juce::File& root, const FolderWalkLimits& limits, Visit&& visit)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int examined = 0;
    juce::Array<juce::File> level { root };
    for (int depth = 0; depth < limits.levels && !level.isEmpty(); ++depth)
    {
        juce::Array<juce::File> next;
        for (const auto& folder : level)
        {
            for (const auto& entry :
                 juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
            {
                if (examined >= limits.maxEntries
                    || juce::Time::getMillisecondCounterHiRes() - start > limits.maxMilliseconds)
                    return;
                ++examined;
                const auto& file = entry.getFile();
                if (entry.isDirectory())
                {
                    if (!entry.isHidden() && !file.getFileName().startsWithChar('.'))
                        next.add(file);
                }
                else if (visit(file))
                    return;
            }
        }
        level.swapWith(next);
    }
}

} // namespace virn
