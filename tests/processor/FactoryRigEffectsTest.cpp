// A factory rig plays what its description names: every effect word of the line the editor shows
// has its module switched on once the rig is loaded (the loader's own corrections included), so
// a player who picks "slapback, room" hears a slapback and a room (and one "without the
// boost" hears none).
#include "ProcessorTestSupport.h"
#include "RigRoadSupport.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{

struct Promise
{
    std::vector<const char*> words; // any of them, as a whole word of the description
    std::vector<const char*> anyOn; // the module switches, any of which keeps the promise
    const char* mix = nullptr;      // a level that must not be at zero, when the module has one
};

const std::vector<Promise>& promises()
{
    static const std::vector<Promise> table {
        { { "delay", "echo", "echoes", "slapback", "8th", "ping-pong" }, { "tlOn" }, "tlMix" },
        { { "hall", "room", "spring", "verb", "studio", "wash" }, { "slOn" }, "slMix" },
        { { "chorus", "orbit" }, { "orOn" }, "orMix" },
        { { "squeeze", "squeezed", "neutron" }, { "ncOn" } },
        { { "pulsar", "boost", "push", "nudge", "nudged" }, { "puOn" } },
        { { "horizon" }, { "hzOn" } },
        { { "gate", "gated" }, { "hzOn", "gateOn" } },
        { { "cepheid", "vibe" }, { "cpOn" } },
        { { "magnetar", "flanger" }, { "mgOn" } },
        { { "plasma" }, { "fzOn" } },
        { { "stardust", "crush" }, { "sdOn" } },
        { { "mira", "tremolo" }, { "miOn" } },
        { { "voicelab", "harmonies" }, { "vlOn" } },
        { { "binary", "doubler", "doubled" }, { "dbOn" } },
        { { "octave" }, { "quOn", "wmOn", "slShimOn", "orShimOn" } },
        { { "shimmer" }, { "slShimOn", "orShimOn", "orOn" } },
        { { "dual" }, { "dualOn" } },
    };
    return table;
}

// The description's words, lower case, split at anything but letters, digits and '-'.
juce::StringArray wordsOf(const char* description)
{
    juce::StringArray words;
    juce::String word;
    for (const auto c : juce::String(description).toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit(c) || c == '-')
            word += juce::String::charToString(c);
        else if (word.isNotEmpty())
        {
            words.add(word);
            word.clear();
        }
    }
    if (word.isNotEmpty())
        words.add(word);
    return words;
}

TEST(FactoryRigEffects, EveryEffectADescriptionNamesIsSwitchedOn)
{
    ScratchUser user;
    VirnProcessor p(VirnProcessor::Headless {});
    const auto& rigs = factoryRigs();
    int promisesKept = 0;
    for (int i = 0; i < int(rigs.size()); ++i)
    {
        const auto& rig = rigs[size_t(i)];
        SCOPED_TRACE(rig.name);
        ASSERT_EQ(p.rigs().loadFactoryRig(i), "");
        const auto words = wordsOf(rig.description);
        for (const auto& promise : promises())
        {
            // "without the boost" promises the module off.
            const char* named = nullptr;
            bool without = false;
            for (int w = 0; w < words.size(); ++w)
                for (const char* word : promise.words)
                    if (words[w] == word)
                    {
                        named = word;
                        without = (w >= 1 && words[w - 1] == "without")
                                  || (w >= 2 && words[w - 2] == "without" && words[w - 1] == "the");
                    }
            if (named == nullptr)
                continue;
            bool on = false;
            for (const char* id : promise.anyOn)
                on = on || plain(p, id) > 0.5f;
            EXPECT_EQ(on, !without) << "\"" << named << "\" in \"" << rig.description << "\" but "
                                    << promise.anyOn.front() << (on ? " is on" : " is off");
            if (promise.mix != nullptr && on)
            {
                EXPECT_GT(plain(p, promise.mix), 0.0f) << promise.mix << " for \"" << named << "\"";
            }
            ++promisesKept;
        }
    }
    // The table reads the descriptions as they are written: most rigs name some effect.
    EXPECT_GT(promisesKept, 100);
}

} // namespace
