/*
 * Pins the contents of the patch table, the menu names and the loudness trims against values
 * written out here, so an accidental edit to a patch fails a test. All three are looked up by the
 * same patch index, which makes order part of what is checked. The summary rows cover the whole
 * table, and a second test picks out single settings that give particular patches their character.
 * The remaining tests cover first use from several threads and trim lookups outside the table.
 */
#include "dsp/synth/DavodoPatchNames.h"
#include "dsp/synth/DavodoPatchTrim.h"
#include "dsp/synth/DavodoPatches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace virn::dsp;

namespace
{

// The patch table's summary: name, sound source, harmony voices, lead / harmony transpose, glide
// threshold, stereo width and output gain.
struct Row
{
    const char* name;
    bool layered;
    int harmonyVoices;
    float leadTranspose, chordTranspose, glideThreshold, width, outputDb;
};

// A row's position is its patch index, so inserting or moving a patch means the same change here
// and in the trim list further down.
const Row rows[] = {
    { "5-17 ENGINE TEST", false, 2, -12, 0, 2.5f, 1, 0 }, { "STRINGS ENGINE TEST", false, 3, 0, 0, 0.5f, 1, 0 },
    { "CHOIR ENGINE TEST", false, 3, 0, 0, 0.5f, 1, 2 },  { "GRANULAR ENGINE TEST", false, 3, 0, 0, 0.5f, 1, -3 },
    { "ORCHESTRA SWELL", true, 3, 0, 0, 0.5f, 1, 8 },     { "BRASS SECTION", true, 3, 0, 0, 0.5f, 1, 8 },
    { "WOODWINDS", true, 3, 0, 0, 0.5f, 1, 10 },          { "CINEMATIC", true, 3, 0, 0, 0.5f, 1, 7 },
    { "PULSAR LEAD", false, 0, 0, -12, 0.5f, 1, -0.5f },  { "GLASS FIFTHS", false, 2, 0, 0, 0.5f, 1, -1.25f },
    { "TIDE SWELL", false, 3, 0, 0, 0.5f, 1, 1.5f },      { "SPACE VOICE", true, 3, 0, 0, 0.5f, 1, 8 },
    { "VOICE OF GOD", true, 3, 0, 0, 0.5f, 1, 8 },        { "SOLO VIOLIN", false, 0, 0, -12, 2.5f, 0.15f, 3 },
};

TEST(DavodoPatchTable, HoldsTheFourteenPatchesInMenuOrderWithTheirCharacter)
{
    const auto& table = davodoPatches();
    // Asserted, not merely expected: the loop indexes rows and names by the table's size, and a
    // mismatch would read past the end of one of them.
    ASSERT_EQ(table.size(), std::size(rows));
    const auto names = davodoPatchNames();
    ASSERT_EQ(names.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& p = table[i];
        const auto& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(p.name, r.name);
        EXPECT_EQ(names[i], p.name) << "the menu names are the table's own";
        EXPECT_EQ(p.layersOn > 0, r.layered);
        EXPECT_EQ(p.chordVoices, r.harmonyVoices);
        EXPECT_FLOAT_EQ(p.leadTranspose, r.leadTranspose);
        EXPECT_FLOAT_EQ(p.chordTranspose, r.chordTranspose);
        EXPECT_FLOAT_EQ(p.glideThreshold, r.glideThreshold);
        EXPECT_FLOAT_EQ(p.stereoWidth, r.width);
        EXPECT_FLOAT_EQ(p.outputGainDb, r.outputDb);
        // The comb reverb's mix is zero in the whole table, so a test of that reverb has to raise
        // the mix itself.
        EXPECT_EQ(p.reverbMix, 0.0f);

        // The sources a patch sounds through, and unison values the set-up never has to clamp.
        int sources = 0;
        // A patch is counted through its oscillators or its layers, decided by layersOn. An
        // oscillator that is switched on in a layered patch does not count as a source and its
        // unison is not checked.
        for (const auto& o : p.osc)
            if (o.on && p.layersOn == 0)
            {
                ++sources;
                EXPECT_GE(o.unison, 2);
                EXPECT_LE(o.unison, 7);
            }
        for (const auto& l : p.layer)
            if (l.on && p.layersOn > 0)
            {
                ++sources;
                EXPECT_GE(l.unison, 2);
                EXPECT_LE(l.unison, 7);
            }
        // The violin patch is unlayered, so a count of zero means that all its oscillators are
        // off. For the other patches a zero would mean silence.
        if (std::strcmp(p.name, "SOLO VIOLIN") == 0)
            EXPECT_EQ(sources, 0) << "the violin bank is its only source";
        else
            EXPECT_GT(sources, 0);
    }
}

TEST(DavodoPatchTable, SingleOutPatchesKeepTheirDefiningSettings)
{
    const auto& t = davodoPatches();
    EXPECT_FLOAT_EQ(t[0].subLevel, 0.6f);
    EXPECT_FLOAT_EQ(t[0].crossoverHz, 600);
    EXPECT_FLOAT_EQ(t[0].detuneReferenceHz, 330);
    EXPECT_EQ(t[0].osc[2].waveform, 2);
    EXPECT_FLOAT_EQ(t[0].osc[2].tablePosition, 2);
    EXPECT_FLOAT_EQ(t[1].bodyMix, 0.55f);
    EXPECT_FLOAT_EQ(t[1].osc[2].pulseWidth, 0.38f);
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i].formantOn > 0.0f, i == 2) << "only CHOIR uses the formant bank on the main signal";
    EXPECT_FLOAT_EQ(t[3].grainAmount, 3);
    EXPECT_FLOAT_EQ(t[8].grainAmount, 0);
    EXPECT_FLOAT_EQ(t[9].osc[1].semitones, 19);
    EXPECT_FLOAT_EQ(t[9].osc[2].semitones, 24);
    EXPECT_FLOAT_EQ(t[4].bus2BodyMix, 0.45f);
    EXPECT_EQ(t[4].layer[0].bus, 2);
    EXPECT_EQ(t[4].layer[3].bus, 2);
    // The two layers split the keyboard: one starts at 51 and the other ends at 49, so their
    // ranges do not overlap.
    EXPECT_FLOAT_EQ(t[5].layer[1].keyLow, 51);
    EXPECT_FLOAT_EQ(t[5].layer[2].keyHigh, 49);
    EXPECT_FLOAT_EQ(t[5].layer[0].pluckAccent, 0.8f);
    EXPECT_FLOAT_EQ(t[6].layer[0].noiseLevel, 0.09f);
    EXPECT_FLOAT_EQ(t[6].formantMix, 0.55f);
    EXPECT_FLOAT_EQ(t[7].chordLayerDelayMs, 150);
    EXPECT_EQ(t[11].formantMode, 1);
    EXPECT_FLOAT_EQ(t[11].grainGuitarSend, 0);
    EXPECT_EQ(t[12].formantMode, 2);
    EXPECT_FLOAT_EQ(t[12].highPassHz, 29);
    EXPECT_FALSE(t[12].layer[4].on);
}

TEST(DavodoPatchTable, ConcurrentFirstUseSeesOneTable)
{
    // Sized before the threads start, so a thread writes only its own slot and the vector never
    // reallocates under them. The index is captured by value because the loop variable moves on
    // while the threads run.
    std::vector<const void*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = davodoPatchNames().data(); });
    for (auto& t : threads)
        t.join();
    // Equal addresses mean that all callers were given the same storage, not equal copies built
    // separately.
    for (const auto* s : seen)
        EXPECT_EQ(s, seen[0]);
}

TEST(DavodoPatchTable, EveryPatchHasALoudnessTrim)
{
    // Trims for patches 0 to 10, in table order. The last one, -1.97, is also the value that the
    // loop below rules out for patches 11 to 13, so a lookup that merely repeated the final entry
    // would fail.
    const float listed[] = { 0, -2.51f, -3.56f, -10.46f, -1.96f, -0.36f, 0.79f, -2.3f, -2.0f, -1.86f, -1.97f };
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(davodoPatchTrimDb(i), listed[i]) << i;
    // The unlisted patches carry measured trims of their own (DavodoPatchTrimTest measures them).
    for (int i = 11; i < int(davodoPatches().size()); ++i)
        EXPECT_NE(davodoPatchTrimDb(i), -1.97f) << i;
    // Out-of-range indices clamp as they do in the engine's loadPatch: -4 reads patch 0, whose
    // trim is 0 dB, and 40 reads the last patch, 13.
    EXPECT_FLOAT_EQ(davodoPatchTrimDb(-4), 0.0f);
    EXPECT_FLOAT_EQ(davodoPatchTrimDb(40), davodoPatchTrimDb(13));
}

} // namespace
