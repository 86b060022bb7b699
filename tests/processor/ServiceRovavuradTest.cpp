// The ROVAVURAD model names and the background loader of a real processor.
#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "engines/capture/RovavuradNames.h"
#include "processor/VirnProcessor.h"
#include "storage/EmbeddedAssets.h"
#include "storage/UserFolders.h"
#include "tests/support/AmpCaptureFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace virn;

TEST(ServiceRovavurad, ModelNamesGiveChannelAndGainSlot)
{
    struct Case
    {
        const char* name;
        bool ok;
        int channel;
        int slot;
    };
    const Case cases[] = {
        { "rovavurad_clean1_g010.nam", true, 0, 0 },         { "ROVAVURAD-Clean2 g25.nam", true, 1, 2 },
        { "rovavurad_crunch_gpreset.nam", true, 2, 1 },      { "blast1__050%.nam", true, 3, 3 },
        { "/models/rovavurad.blast2.g100.nam", true, 4, 5 }, { "rovavurad_crunch.nam", true, 2, 1 },
        { "rovavurad_crunch_g075.nam", true, 2, 4 },         { "rovavurad_crunch_g033.nam", false, -1, -1 },
        { "rovavurad_lead_g010.nam", false, -1, -1 },        { "crunchy_g010.nam", false, -1, -1 },
    };
    for (const auto& c : cases)
    {
        int channel = 7, slot = 7;
        EXPECT_EQ(parseRovavuradModelName(c.name, channel, slot), c.ok) << c.name;
        EXPECT_EQ(channel, c.channel) << c.name;
        EXPECT_EQ(slot, c.slot) << c.name;
    }
}

TEST(ServiceRovavurad, LevelFilesSetOneChannelNegated)
{
    float levels[5][6] {};
    applyRovavuradLevelMeta(levels, juce::JSON::parse(R"({"g010": 3.5, "gpre": -1, "025": 2, "junk": 9, "g100": "x"})"),
                            2);
    EXPECT_FLOAT_EQ(levels[2][0], -3.5f);
    EXPECT_FLOAT_EQ(levels[2][1], 1.0f);
    EXPECT_FLOAT_EQ(levels[2][2], -2.0f);
    EXPECT_FLOAT_EQ(levels[2][5], 0.0f);
    EXPECT_FLOAT_EQ(levels[1][0], 0.0f);
    applyRovavuradLevelMeta(levels, juce::JSON::parse("[1, 2]"), 1);
    applyRovavuradLevelMeta(levels, juce::JSON::parse(R"({"g010": 1})"), -1);
    EXPECT_FLOAT_EQ(levels[1][0], 0.0f);
}

TEST(ServiceRovavurad, LoaderRunsOnceAndReportsWhatItLoaded)
{
    const auto extra = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("virn-rovavurad")
                           .getChildFile(juce::Uuid().toString());
    extra.createDirectory();
    extra.getChildFile("rovavurad_crunch_gpreset.nam").replaceWithText("{}"); // never loaded
    extra.getChildFile("notes_g010.nam").replaceWithText("{}");
    setenv("VIRN_ROVAVURAD_MODELS", extra.getFullPathName().toRawUTF8(), 1);

    VirnProcessor p;
    p.getChainB()->rovavurad().startRovavuradLoad();
    EXPECT_EQ(test::probe(*p.getChainB()).rovavuradLoadState().load(), RovavuradLoader::LoadState::idle)
        << "chain B never loads";
    p.rovavurad().startRovavuradLoad();
    p.rovavurad().startRovavuradLoad();
    const auto until = juce::Time::getMillisecondCounter() + test::rovavuradLoadTimeoutMs();
    while (test::probe(p).rovavuradLoadState().load() != RovavuradLoader::LoadState::done
           && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(5);
    ASSERT_EQ(test::probe(p).rovavuradLoadState().load(), RovavuradLoader::LoadState::done);
    // The folder adds nothing to what the build embeds.
    EXPECT_EQ(test::probe(p).rovavuradModelCount().load(), test::embeddedRovavurad().models);
    const auto summary = test::rovavuradSummary(0, {});
    EXPECT_EQ(p.rovavurad().getRovavuradStatus(), summary);
    const auto events = p.getEvents().joinIntoString("\n");
    EXPECT_EQ(events.indexOf("ROVAVURAD model load started"), events.lastIndexOf("ROVAVURAD model load started"));
    EXPECT_TRUE(events.contains("ROVAVURAD models loaded: " + summary)) << events;
    for (int c = 0; c < 5; ++c)
        EXPECT_FALSE(test::probe(p).rovavuradModels().loaded[c][1].load()) << "the preset slot is never loaded";

    unsetenv("VIRN_ROVAVURAD_MODELS");
    extra.deleteRecursively();
}

// A file another run, another build or anyone else left in the temporary folder under a model's
// name is never taken for the model, even at the model's own size, and the load leaves none of
// its own files there.
TEST(ServiceRovavurad, FilesLeftInTheTemporaryFolderAreNeverTakenForModels)
{
    juce::String name;
    size_t size = 0;
    for (const char* token : test::rovavuradChannelTokens)
        if (name.isEmpty())
            for (const char* tag : test::rovavuradLevelTags)
            {
                const auto candidate = juce::String("rovavurad_") + token + "_g" + tag;
                if (findEmbeddedResource((candidate + "_nam").toRawUTF8(), size) != nullptr && size > 0)
                {
                    name = candidate;
                    break;
                }
            }
    if (name.isEmpty())
        GTEST_SKIP() << "no ROVAVURAD model is embedded";

    const auto folder = builtinContentFolder().getChildFile("rovavurad");
    ASSERT_TRUE(makePrivateFolder(folder));
    const std::string junk(size, ' ');
    const juce::File left[] = { folder.getChildFile(name + ".nam"), folder.getChildFile(name + "-.nam") };
    for (const auto& file : left)
        ASSERT_TRUE(file.replaceWithData(junk.data(), junk.size()));

    VirnProcessor p;
    ASSERT_TRUE(p.rovavurad().waitForRovavuradModels(test::rovavuradLoadTimeoutMs()));
    EXPECT_EQ(test::probe(p).rovavuradModelCount().load(), test::embeddedRovavurad().models)
        << p.getEvents().joinIntoString("\n");
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.nam");
    EXPECT_EQ(files.size(), 2) << "only the files left there before";
    for (const auto& file : left)
    {
        juce::MemoryBlock kept;
        EXPECT_TRUE(file.loadFileAsData(kept) && kept.toString().trim().isEmpty()) << "nobody else's file is touched";
        file.deleteFile();
    }
}

// The developer's folder: its models fill a channel the build leaves empty and its
// level-meta.json trims that channel; a value beyond the trim range is refused with a log line
// and leaves its level untrimmed instead of asking for +400 dB.
TEST(ServiceRovavurad, FolderModelsAndTheirLevelFile)
{
    const int channel = test::firstRovavuradChannelNotEmbedded();
    if (channel < 0)
        GTEST_SKIP() << "every channel is embedded, so the folder has nothing to fill";
    // Upper case: the loader matches the channel's word in any case.
    const auto word = juce::String(test::rovavuradChannelTokens[channel]).toUpperCase();
    test::CaptureFolder folder;
    for (const char* level : test::rovavuradLevelTags)
        test::writeLinearCapture(folder.dir, word + "_g" + level + ".nam", { 0.5f });
    folder.dir.getChildFile("level-meta.json").replaceWithText(R"({"g010": -400, "g050": 2.5, "gpre": 1e999})");
    setenv("VIRN_ROVAVURAD_MODELS", folder.dir.getFullPathName().toRawUTF8(), 1);

    VirnProcessor p;
    ASSERT_TRUE(p.rovavurad().waitForRovavuradModels(test::rovavuradLoadTimeoutMs()));
    unsetenv("VIRN_ROVAVURAD_MODELS");
    auto& models = test::probe(p).rovavuradModels();
    EXPECT_EQ(test::probe(p).rovavuradModelCount().load(), test::embeddedRovavurad().models + 5);
    EXPECT_TRUE(models.complete(channel));
    EXPECT_EQ(models.levelTrimDb[channel][0], 0.0f);
    EXPECT_FLOAT_EQ(models.levelTrimDb[channel][3], -2.5f);
    EXPECT_EQ(models.levelTrimDb[channel][1], 0.0f);
    float embeddedTrims[5][6] {};
    test::embeddedRovavuradLevelTrims(embeddedTrims);
    for (int other = 0; other < 5; ++other)
    {
        if (other == channel)
            continue;
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_EQ(models.levelTrimDb[other][slot], embeddedTrims[other][slot])
                << "only the channel the folder filled: " << other << " slot " << slot;
    }
    EXPECT_EQ(p.rovavurad().getRovavuradStatus(), test::rovavuradSummary(5, { test::rovavuradChannelNames[channel] }));
    const auto events = p.getEvents().joinIntoString("\n");
    EXPECT_TRUE(events.contains("level-meta.json entries out of range, left untrimmed: g010")) << events;
}

// The folder road itself, whatever the build embeds: read into a chain whose embedded models
// are not loaded, the folder fills every level it holds of a channel (file names in any case),
// trims the levels it filled from its level file, and leaves the other channels empty.
TEST(ServiceRovavurad, FolderFillsTheLevelsItHoldsAndTrimsThem)
{
    constexpr int channel = 2;
    test::CaptureFolder folder;
    for (const char* level : test::rovavuradLevelTags)
        test::writeLinearCapture(folder.dir, juce::String("CRUNCH_g") + level + ".nam", { 0.5f });
    test::writeLinearCapture(folder.dir, "rovavurad_crunch_gpreset.nam", { 0.5f }); // the preset slot stays empty
    folder.dir.getChildFile("level-meta.json").replaceWithText(R"({"g010": -400, "g050": 2.5, "g100": -1})");

    VirnProcessor p;
    ASSERT_EQ(test::probe(p).rovavuradLoadState().load(), RovavuradLoader::LoadState::idle);
    test::probe(p).loadRovavuradFolder(folder.dir);
    auto& models = test::probe(p).rovavuradModels();
    EXPECT_TRUE(models.complete(channel));
    EXPECT_FALSE(models.loaded[channel][1].load());
    for (int other = 0; other < 5; ++other)
    {
        if (other == channel)
            continue;
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_FALSE(models.loaded[other][slot].load()) << other << " " << slot;
    }
    EXPECT_EQ(models.levelTrimDb[channel][0], 0.0f) << "out of range: left untrimmed";
    EXPECT_FLOAT_EQ(models.levelTrimDb[channel][3], -2.5f);
    EXPECT_FLOAT_EQ(models.levelTrimDb[channel][5], 1.0f);
    EXPECT_EQ(models.levelTrimDb[channel][2], 0.0f);
    EXPECT_EQ(rovavuradChannelIndex(models, 1, 0), channel) << "CRUNCH plays its folder models";
    EXPECT_TRUE(p.getEvents().joinIntoString("\n").contains("left untrimmed: g010"));
}

// A damaged or hostile model in the developer's folder leaves its level empty and says so in
// the log, naming the file; the good models beside it still load.
TEST(ServiceRovavurad, FolderModelsThatFailToLoadAreNamedInTheLog)
{
    constexpr int channel = 2;
    test::CaptureFolder folder;
    test::writeLinearCapture(folder.dir, "CRUNCH_g010.nam", { 0.5f });
    folder.dir.getChildFile("CRUNCH_g050.nam").replaceWithText("{\"version\": \"0.5.4\", \"architecture\": ");
    folder.dir.getChildFile("crunch_g100.nam").replaceWithText(std::string(4096, '\xff'));

    VirnProcessor p;
    test::probe(p).loadRovavuradFolder(folder.dir);
    auto& models = test::probe(p).rovavuradModels();
    EXPECT_TRUE(models.loaded[channel][0].load());
    EXPECT_FALSE(models.loaded[channel][3].load());
    EXPECT_FALSE(models.loaded[channel][5].load());
    const auto events = p.getEvents().joinIntoString("\n");
    EXPECT_TRUE(events.contains("ROVAVURAD: CRUNCH_g050.nam not loaded: ")) << events;
    EXPECT_TRUE(events.contains("ROVAVURAD: crunch_g100.nam not loaded: ")) << events;
    EXPECT_FALSE(events.contains("CRUNCH_g010.nam")) << events;
}
