// A new pedal order while a chord rings, through the whole processor: the move itself may not
// click, and once it has passed the board plays the new order, as a processor that had it from
// the start plays it.
#include "rig/PedalOrder.h"
#include "support/HighBand.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using virn::test::highs;
using virn::test::loudestDb;
using virn::test::setPlain;

// The RMS of a - b over [from, to) seconds against the RMS of b there, in dB.
double differenceDb(const std::vector<float>& a, const std::vector<float>& b, double rate, double from, double to)
{
    double diff = 1e-24, ref = 1e-24;
    for (auto i = size_t(from * rate); i < size_t(to * rate) && i < a.size() && i < b.size(); ++i)
    {
        diff += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
        ref += double(b[i]) * b[i];
    }
    return 10.0 * std::log10(diff / ref);
}

const char* const movedOrder = "rs,fz,ec,or,pu,nc,hz,qu,cp,pc0,pc1,pc2,pc3";

std::unique_ptr<virn::VirnProcessor> boardWithPedalsOn(double rate, int block, const char* order)
{
    auto processor = std::make_unique<virn::VirnProcessor>(false);
    for (const char* id : { "hzOn", "ncOn", "puOn", "ecOn", "orOn" })
        setPlain(*processor, id, 1.0f);
    // Nothing after the board that would smooth a click away.
    for (const char* id : { "gateOn", "ampOn", "cabOn" })
        setPlain(*processor, id, 0.0f);
    if (order != nullptr)
    {
        processor->parameters.state.setProperty("pedalOrder", order, nullptr);
        processor->applyParamsToDsp();
    }
    processor->setPlayConfigDetails(2, 2, rate, block);
    processor->prepareToPlay(rate, block);
    return processor;
}
} // namespace

// HORIZON, NEUTRON, PULSAR, CRESCENT and ORBIT on; the board's order turned round while a chord
// rings, at any rate and block size: no burst of highs around the move, and half a second later
// the output is what a processor playing the new order from the start puts out.
TEST(PedalOrderRender, ANewOrderWhileAChordRingsPlaysTheNewOrderWithoutAClick)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 97, 512, 2048 })
        {
            const auto context = juce::String(rate) + " Hz, block " + juce::String(block);
            auto moving = boardWithPedalsOn(rate, block, nullptr);
            auto before = boardWithPedalsOn(rate, block, nullptr);
            auto after = boardWithPedalsOn(rate, block, movedOrder);

            const int blocks = int(2.0 * rate) / block;
            const auto chord = virn::test::strummedChord(rate, double(blocks * block) / rate, 0.12);
            const auto moveBlock = size_t(0.8 * rate) / size_t(block);
            std::vector<float> head(chord.begin(), chord.begin() + long(moveBlock * size_t(block)));
            std::vector<float> tail(chord.begin() + long(head.size()), chord.end());
            auto out = virn::test::playMonoInput(*moving, head, block);
            moving->setPedalOrder(virn::parsePedalOrder(movedOrder));
            const auto rest = virn::test::playMonoInput(*moving, tail, block);
            const auto oldOrder = virn::test::playMonoInput(*before, chord, block);
            const auto newOrder = virn::test::playMonoInput(*after, chord, block);
            const double moved = double(head.size()) / rate;
            for (int c = 0; c < 2; ++c)
            {
                auto& y = out[size_t(c)];
                y.insert(y.end(), rest[size_t(c)].begin(), rest[size_t(c)].end());
                ASSERT_GT(loudestDb(y, rate, moved - 0.3, moved), -40.0) << context << ": the chord plays";
                const auto h = highs(y, rate);
                const double steady =
                    std::max(loudestDb(h, rate, moved - 0.3, moved), loudestDb(h, rate, moved + 0.3, moved + 0.6));
                EXPECT_LT(loudestDb(h, rate, moved, moved + 0.3), steady + 2.0) << context << ", channel " << c;

                // The two orders sound apart, and the moved board sounds as the new order.
                const auto& oldY = oldOrder[size_t(c)];
                const auto& newY = newOrder[size_t(c)];
                EXPECT_GT(differenceDb(oldY, newY, rate, moved + 0.5, moved + 1.1), -20.0) << context;
                EXPECT_LT(differenceDb(y, newY, rate, moved + 0.5, moved + 1.1), -35.0) << context << ", channel " << c;
            }
        }
}

// VIRIVU plays on the board, and in BASS MODE in front of the crossover with its flip-flop
// tracker. BASS MODE switched on or off while VIRIVU rings a chord, through the amp and the cab:
// no burst of highs around the switch, at any rate or block size.
TEST(PedalOrderRender, BassModeSwitchedWhileVirivuRingsDoesNotClick)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 32, 97, 512, 2048 })
            for (const float to : { 1.0f, 0.0f })
            {
                const auto context = juce::String(rate) + " Hz, block " + juce::String(block) + ", BASS MODE "
                                     + (to > 0.5f ? "on" : "off");
                virn::VirnProcessor processor(false);
                setPlain(processor, "gateOn", 0.0f);
                setPlain(processor, "quOn", 1.0f);
                setPlain(processor, "bassOn", 1.0f - to);
                processor.setPlayConfigDetails(2, 2, rate, block);
                processor.prepareToPlay(rate, block);

                const int blocks = int(1.6 * rate) / block;
                const auto chord = virn::test::strummedChord(rate, double(blocks * block) / rate, 0.12);
                const auto switchBlock = size_t(0.8 * rate) / size_t(block);
                std::vector<float> head(chord.begin(), chord.begin() + long(switchBlock * size_t(block)));
                std::vector<float> tail(chord.begin() + long(head.size()), chord.end());
                auto out = virn::test::playMonoInput(processor, head, block);
                setPlain(processor, "bassOn", to);
                const auto rest = virn::test::playMonoInput(processor, tail, block);
                const double switched = double(head.size()) / rate;
                auto& y = out[0];
                y.insert(y.end(), rest[0].begin(), rest[0].end());
                ASSERT_GT(loudestDb(y, rate, switched - 0.3, switched), -40.0) << context << ": the chord plays";
                const auto h = highs(y, rate);
                const double steady = std::max(loudestDb(h, rate, switched - 0.3, switched),
                                               loudestDb(h, rate, switched + 0.3, switched + 0.6));
                // The octave leaves and comes back over its 15 ms fades, a gap the amp answers
                // with a little more highs of the plain chord.
                EXPECT_LT(loudestDb(h, rate, switched, switched + 0.3), steady + 6.0) << context;
            }
}
