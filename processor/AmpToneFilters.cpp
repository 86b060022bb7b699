/*
 * Designs two high-passes, two high shelves and one peak for each of two channels at the given
 * sample rate, so it must run again when the rate changes.
 */
#include "processor/AmpToneFilters.h"

#include "processor/FixedFilterDesign.h"

#include <algorithm>

namespace virn
{

void AmpToneFilters::prepare(double rate)
{
    using K = FixedFilterDesign::Kind;
    for (int ch = 0; ch < 2; ++ch)
    {
        inputHighPass[ch] = FixedFilterDesign::design(K::highPass, rate, 70.0, 0.7);
        inputHighPassLow[ch] = FixedFilterDesign::design(K::highPass, rate, 35.0, 0.7071);
        brightShelf[ch] = FixedFilterDesign::cookbookHighShelf(rate, std::min(1800.0, 0.49 * rate), 0.6173, 12.0);
        presencePeak[ch] = FixedFilterDesign::design(K::peaking, rate, 2600.0, 0.9, 3.5);
        // The cap keeps the shelf below half the sample rate: at 8000 Hz, 6500 becomes 3920.
        darkShelf[ch] = FixedFilterDesign::cookbookHighShelf(rate, std::min(6500.0, 0.49 * rate), 0.5898, -3.5);
    }
    enabled = true;
    gainMemory[0] = gainMemory[1] = -1.0f;
    levelMemory = -1.0f;
}

} // namespace virn
