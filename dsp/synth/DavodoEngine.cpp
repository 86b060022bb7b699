#include "dsp/synth/DavodoEngine.h"

namespace virn::dsp
{

const std::vector<DavodoPatch>& davodoPatches()
{
    static const std::vector<DavodoPatch> table { DavodoPatch { "INIT" } };
    return table;
}

} // namespace virn::dsp
