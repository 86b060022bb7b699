// The whole editor on a processor whose audio runs on a thread of its own, as in a host: while the
// player steps through the factory rigs from the editor, its timers refresh every page, the meters
// and the status strip, and each page is painted. The ThreadSanitizer build runs this for what the
// pages read of the audio thread's state.
#include <gtest/gtest.h>

#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "tests/support/AudioThreadPlayer.h"
#include "tests/support/TempUserFolder.h"
#include "tests/support/TestWalk.h"
#include "tests/ui/PageTestSupport.h"
#include "tests/ui/RigLoadWait.h"
#include "ui/editor/VirnEditor.h"

#include <atomic>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

namespace
{
using namespace virn;

TEST(EditorThreads, EveryPageFollowsRigSwitchesWhileTheAudioRuns)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    test::TempUserFolder user;
    VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    VirnEditor editor(processor);
    editor.setSize(1280, 840);

    std::atomic<long> nonFinite { 0 };
    const test::AudioThreadPlayer audio(processor, block, test::pluckEveryHalfSecond,
                                        [&nonFinite](const juce::AudioBuffer<float>& output) {
                                            for (int ch = 0; ch < 2; ++ch)
                                                for (int i = 0; i < block; ++i)
                                                    if (!std::isfinite(output.getSample(ch, i)))
                                                        nonFinite.fetch_add(1);
                                        });

    const auto& rigs = factoryRigs();
    std::vector<int> everyRig(rigs.size());
    std::iota(everyRig.begin(), everyRig.end(), 0);
    int shown = 0;
    for (const int i : test::walk(everyRig, [&rigs](int k) {
             const auto& rig = rigs[size_t(k)];
             return std::tuple { factoryRigCategory(k), rig.captureFile != nullptr, rig.pedalCaptureFile != nullptr };
         }))
    {
        const auto& rig = rigs[size_t(i)];
        SCOPED_TRACE(rig.name);
        editor.loadFactoryRig(i);
        ASSERT_TRUE(test::waitForRigFiles(processor));
        ASSERT_TRUE(test::pumpUntil([&] { return editor.statusText.startsWith("RIG: " + juce::String(rig.name)); }))
            << editor.statusText;
        // One page a rig, in turn, and the dual view where the rig has two chains; the timers
        // bring the page up to the rig before it is painted.
        const int page = shown++ % 6;
        editor.selectPage(page);
        editor.selectDualView(processor.parameters.getRawParameterValue("dualOn")->load() > 0.5f ? 1 : 0);
        const long until = audio.blocks() + long(rate / block);
        ASSERT_TRUE(test::pumpUntil([&] { return audio.blocks() >= until; }));
        const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        EXPECT_EQ(image.getWidth(), 1280) << VirnEditor::tabNames[page];
    }
    EXPECT_EQ(audio.heapCalls(), 0) << "heap calls on the audio thread";
    EXPECT_EQ(nonFinite.load(), 0);
}

} // namespace
