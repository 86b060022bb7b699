#include "dsp/synth/DavodoPatchNames.h"

#include "dsp/synth/DavodoPatches.h"

#include <vector>

namespace virn::dsp
{

std::span<const char* const> davodoPatchNames() noexcept
{
    // The names point into the patch table's string literals, so the list lives as long as the
    // program; building it builds the table (both thread-safe first-use initialisations).
    static const std::vector<const char*> names = [] {
        std::vector<const char*> out;
        for (const auto& p : davodoPatches())
            out.push_back(p.name);
        return out;
    }();
    return names;
}

} // namespace virn::dsp
