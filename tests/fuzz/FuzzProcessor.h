#pragma once
// The processor the state and rig targets load into: built once per process, as a plug-in
// instance, and never torn down (the process ends without it).

#include "processor/VirnProcessor.h"

namespace virn::fuzz
{

inline VirnProcessor& sharedProcessor()
{
    static auto* processor = [] {
        auto* p = new VirnProcessor();
        p->prepareToPlay(48000.0, 256);
        return p;
    }();
    return *processor;
}

} // namespace virn::fuzz
