#include "dsp/analysis/AudioFileCheck.h"
#include "dsp/analysis/AudioFileRead.h"
#include "dsp/reverb/ReverbIrLoader.h"
#include "engines/cab/CabIrFile.h"
#include "stages/practice/PracticeTrackLoader.h"
#include "tests/support/HostileAudioFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace virn
{
namespace
{
using test::Bytes;

struct TempFolder
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-audio-loaders-" + juce::String::toHexString(juce::Random().nextInt64()));
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File write(const juce::String& name, const Bytes& bytes) const
    {
        auto f = dir.getChildFile(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }
};

// What each loader says about one file, the previous state it was handed kept or not.
struct Outcome
{
    juce::String cab, reverbCheck, reverb, track;
    bool cabKept = false, reverbKept = false;
};

Outcome loadEverywhere(const juce::File& file)
{
    Outcome o;
    juce::AudioBuffer<float> ir(1, 3);
    ir.clear();
    IrInfo info;
    info.length = 3;
    if (readCabIrFile(file, ir, info, o.cab))
        o.cab.clear();
    o.cabKept = ir.getNumSamples() == 3 && info.length == 3;

    bool stereo = true;
    o.reverbCheck = checkReverbIrFile(file, stereo);
    ReverbIr reverb;
    reverb.samples.setSize(1, 5);
    reverb.sampleRate = 44100.0;
    o.reverb = readReverbIr(file, reverb);
    o.reverbKept = reverb.samples.getNumSamples() == 5 && reverb.sampleRate == 44100.0;

    if (PracticeTrackLoader::load(file, 48000.0, o.track) != nullptr)
        o.track.clear();
    return o;
}

// The structure check passes the file and every loader takes it without a word.
void expectLoadsEverywhere(const juce::File& file)
{
    EXPECT_EQ(checkAudioFileLayout(file), juce::String());
    const auto o = loadEverywhere(file);
    EXPECT_EQ(o.cab, juce::String());
    EXPECT_EQ(o.reverbCheck, juce::String());
    EXPECT_EQ(o.reverb, juce::String());
    EXPECT_EQ(o.track, juce::String());
}

} // namespace

// Each hostile file is refused by the structure check, by the cab and reverb IR loaders and by
// the track loader, each with its message, and what a loader was handed is left as it was.
TEST(AudioFileLoaders, RefuseHostileFilesWithAMessage)
{
    TempFolder folder;
    for (const auto& c : test::hostileAudioFiles())
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        const auto o = loadEverywhere(file);
        EXPECT_TRUE(o.cab.isNotEmpty());
        EXPECT_TRUE(o.cabKept);
        EXPECT_TRUE(o.reverb.isNotEmpty());
        EXPECT_TRUE(o.reverbKept);
        EXPECT_TRUE(o.track.isNotEmpty());
        const juce::String name(c.name);
        if (!name.startsWith("nan") && !name.startsWith("inf") && !name.startsWith("huge") && !name.endsWith(".flac"))
        {
            EXPECT_TRUE(checkAudioFileLayout(file).isNotEmpty());
            EXPECT_TRUE(o.reverbCheck.isNotEmpty());
        }
    }
}

// A WAV's metadata never reaches the framework's XML parser, which hangs, recurses or reads past
// the end on each of these chunks: every loader plays the file's samples.
TEST(AudioFileLoaders, HostileXmlChunksAreSteppedOver)
{
    TempFolder folder;
    for (const auto& c : test::hostileXmlChunkFiles())
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        expectLoadsEverywhere(file);
        const auto content = readAudioFile(file, {});
        ASSERT_EQ(content.audio.getNumSamples(), 64);
        EXPECT_NEAR(content.audio.getSample(0, 0), 20000.0f / 32768.0f, 1e-6f);
    }
}

// Metadata chunks whose entries the framework's readers turn into a dictionary one by one never
// reach them: an AIFF's markers and comments, looped over as many as their 16-bit counts claim
// whatever the chunk holds (seconds for a file of a few such chunks), and its categories, read
// past the chunk's end, and a WAV's cue points,
// sampler loops and lists, however many the file holds (seconds and hundreds of megabytes for
// a file of a few megabytes). Every loader plays the file's samples, and ordinary or empty
// metadata chunks do not stop a file from loading.
TEST(AudioFileLoaders, MetadataEntriesAreSteppedOver)
{
    TempFolder folder;
    Bytes cues;
    test::le32(cues, 50000);
    for (uint32_t i = 0; i < 50000; ++i)
    {
        test::le32(cues, i);
        test::le32(cues, 0);
        cues += "data";
        cues += Bytes(12, '\0');
    }
    Bytes loops(28, '\0');
    test::le32(loops, 20000);
    test::le32(loops, 0);
    for (uint32_t i = 0; i < 20000; ++i)
    {
        test::le32(loops, i);
        loops += Bytes(20, '\0');
    }
    Bytes labels = "adtl";
    for (uint32_t i = 0; i < 20000; ++i)
    {
        Bytes label;
        test::le32(label, i);
        labels += test::riffChunk("labl", label + "take");
    }
    const struct
    {
        const char* name;
        Bytes bytes;
    } wavs[] = {
        { "cues_many.wav", test::wavFile(test::riffChunk("cue ", cues)) },
        { "loops_many.wav", test::wavFile(test::riffChunk("smpl", loops)) },
        { "labels_many.wav", test::wavFile(test::riffChunk("LIST", labels)) },
        { "cues_after_data.wav", test::wavFile({}, test::riffChunk("cue ", cues)) },
        { "ixml_empty.wav", test::wavFile(test::riffChunk("iXML", {})) },
        { "cue_empty.wav", test::wavFile(test::riffChunk("cue ", {})) },
    };
    // Every loader takes the file, the reader is handed at most `metadataLeft` values, and the
    // file's 64 samples come out starting with `first`.
    const auto expectPlays = [&](const juce::File& file, size_t metadataLeft, float first) {
        expectLoadsEverywhere(file);
        const auto opened = openAudioFile(file);
        ASSERT_NE(opened.reader, nullptr) << opened.problem;
        EXPECT_LE(opened.reader->metadataValues.size(), metadataLeft);
        const auto content = readAudioFile(file, {});
        ASSERT_EQ(content.audio.getNumSamples(), 64);
        EXPECT_NEAR(content.audio.getSample(0, 0), first, 1e-6f);
    };
    for (const auto& c : wavs)
    {
        SCOPED_TRACE(c.name);
        expectPlays(folder.write(c.name, c.bytes), 2, 20000.0f / 32768.0f);
    }

    const auto claiming = [](const char* id, uint32_t count) {
        Bytes body;
        test::be16(body, count);
        return test::aiffChunk(id, body);
    };
    Bytes marker;
    test::be16(marker, 1);
    test::be16(marker, 1);
    test::be32(marker, 16);
    marker += Bytes("\x05verse", 6);
    Bytes many;
    for (int i = 0; i < 4; ++i)
        many += claiming("MARK", 0xFFFF) + claiming("COMT", 0xFFFF);
    const struct
    {
        const char* name;
        Bytes metadata;
    } aiffs[] = {
        { "markers_claimed.aiff", claiming("MARK", 0xFFFF) },
        { "comments_claimed.aiff", claiming("COMT", 0xFFFF) },
        { "markers_and_comments_claimed.aiff", many },
        { "one_marker.aiff", test::aiffChunk("MARK", marker) },
        // A tag where the reader's steps through the chunk end a byte before its end, where it
        // reads the tag's next two bytes.
        { "category_tag_at_the_end.aiff", test::aiffChunk("cate", Bytes(4, '\0') + "Rock" + Bytes(46, ' ') + "X") },
    };
    for (const auto& c : aiffs)
    {
        SCOPED_TRACE(c.name);
        expectPlays(folder.write(c.name, test::aiffFile(1, 16, true, c.metadata)), 0, 3000.0f / 32768.0f);
    }
}

// Damaged samples are named as such, not as an unreadable file.
TEST(AudioFileLoaders, DamagedSamplesAreNamed)
{
    TempFolder folder;
    const auto file = folder.write("nan.wav", test::floatWav({ 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f,
                                                               0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }));
    const auto o = loadEverywhere(file);
    EXPECT_EQ(o.cab, cabIrMessages::badSamples);
    EXPECT_TRUE(o.reverb.contains("damaged samples")) << o.reverb;
    EXPECT_TRUE(o.track.contains("damaged samples")) << o.track;
}

// Headers that claim far more than the file holds: the loaders take what is there, sized by the
// file, not by the claim.
TEST(AudioFileLoaders, ClaimedLengthsAreBoundedByWhatTheFileHolds)
{
    TempFolder folder;
    // 1,044 bytes whose data chunk claims ten minutes of 384 kHz stereo.
    Bytes samples = test::pcm16(250, 2);
    Bytes fmtAndData = test::fmtChunk(2, 384000) + test::riffChunk("data", samples, 600ull * 384000 * 4);
    Bytes riff = "RIFF";
    test::le32(riff, static_cast<uint32_t>(4 + fmtAndData.size()));
    const auto claim = folder.write("claims_10_minutes.wav", riff + "WAVE" + fmtAndData);
    EXPECT_EQ(claim.getSize(), 1044);
    juce::String error;
    const auto track = PracticeTrackLoader::load(claim, 384000.0, error);
    ASSERT_NE(track, nullptr) << error;
    EXPECT_EQ(track->audio.getNumSamples(), 250) << "the frames it holds, no silence for its header";

    // WAV and AIFF files of 1000 frames (16 and 24 bits, mono and stereo) cut short by a copy
    // that stopped: what is left of the samples loads, as it was, and nothing after it.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (auto* format : { static_cast<juce::AudioFormat*>(&wav), static_cast<juce::AudioFormat*>(&aiff) })
        for (const int bits : { 16, 24 })
            for (const int channels : { 1, 2 })
            {
                SCOPED_TRACE(format->getFormatName() + " " + juce::String(bits) + " bits, " + juce::String(channels)
                             + " channels");
                auto audio = test::sine(1000.0, 48000.0, 1000 / 48000.0, channels);
                const Bytes whole = test::encoded(*format, audio, 48000.0, bits);
                ASSERT_FALSE(whole.empty());
                const size_t frameBytes = size_t(channels * bits / 8), kept = 600;
                // The samples are the last part of the file the writer made, with no chunk after.
                const size_t cut = whole.size() - (1000 - kept) * frameBytes;
                const auto file = folder.write("cut_short" + format->getFileExtensions()[0], whole.substr(0, cut));
                const auto cutTrack = PracticeTrackLoader::load(file, 48000.0, error);
                ASSERT_NE(cutTrack, nullptr) << error;
                ASSERT_EQ(cutTrack->audio.getNumSamples(), int(kept));
                for (int i = 0; i < int(kept); ++i)
                    ASSERT_NEAR(cutTrack->audio.getSample(0, i), audio.getSample(0, i), 1.0e-4) << i;
            }

    // Two chunks of samples, the second cut short while claiming ten minutes: the readers play
    // the second, so the track is the 50 frames it holds, as they are there, with no silence
    // for the first chunk's bytes.
    {
        const Bytes first(200, '\x10'), second = test::pcm16(50);
        Bytes wavBody = "WAVE" + test::fmtChunk(1) + test::riffChunk("data", first)
                        + test::riffChunk("data", second, 600ull * 48000 * 2);
        Bytes wavBytes = "RIFF";
        test::le32(wavBytes, static_cast<uint32_t>(wavBody.size()));
        wavBytes += wavBody;

        // The common chunk claims 1000 frames; the first chunk of samples holds 100.
        Bytes comm;
        test::be16(comm, 1);
        test::be32(comm, 1000);
        test::be16(comm, 16);
        const unsigned char rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };
        comm.append(reinterpret_cast<const char*>(rate48k), 10);
        const auto bigEndian = [](const Bytes& little) {
            Bytes big = little;
            for (size_t i = 0; i + 1 < big.size(); i += 2)
                std::swap(big[i], big[i + 1]);
            return big;
        };
        Bytes ssndClaiming = "SSND";
        test::be32(ssndClaiming, 600u * 48000 * 2);
        ssndClaiming += Bytes(8, '\0') + bigEndian(second);
        Bytes aiffBody = "AIFF" + test::aiffChunk("COMM", comm)
                         + test::aiffChunk("SSND", Bytes(8, '\0') + bigEndian(first)) + ssndClaiming;
        Bytes aiffBytes = "FORM";
        test::be32(aiffBytes, static_cast<uint32_t>(aiffBody.size()));
        aiffBytes += aiffBody;

        for (const auto& [name, bytes] :
             { std::pair { "two_data_chunks.wav", wavBytes }, std::pair { "two_sound_chunks.aiff", aiffBytes } })
        {
            SCOPED_TRACE(name);
            const auto twoChunks = PracticeTrackLoader::load(folder.write(name, bytes), 48000.0, error);
            ASSERT_NE(twoChunks, nullptr) << error;
            EXPECT_EQ(twoChunks->audio.getNumSamples(), 50);
            for (int i = 0; i < std::min(50, twoChunks->audio.getNumSamples()); ++i)
                ASSERT_NEAR(twoChunks->audio.getSample(0, i), (i == 0 ? 20000 : 3000 - 40 * i) / 32768.0, 1.0e-4) << i;
        }
    }

    // An Ogg Vorbis song of four seconds whose last page claims a quarter of an hour.
    juce::OggVorbisAudioFormat ogg;
    const Bytes song = test::encoded(ogg, test::sine(440.0, 44100.0, 4.0), 44100.0, 16, 4);
    ASSERT_FALSE(song.empty());
    const auto oggFile = folder.write("claims_15_minutes.ogg", test::withLastOggGranule(song, 900ull * 44100));
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(oggFile));
        ASSERT_NE(reader, nullptr);
        EXPECT_GT(reader->lengthInSamples, 800ll * 44100) << "the claim reaches the framework's reader";
    }
    const auto oggTrack = PracticeTrackLoader::load(oggFile, 44100.0, error);
    ASSERT_NE(oggTrack, nullptr) << error;
    EXPECT_NEAR(oggTrack->audio.getNumSamples() / 44100.0, 4.0, 0.05);

    // A 60-byte FLAC whose stream information claims 20 s of 384 kHz stereo and holds no frame.
    const auto flac = folder.write("claims_20s_at_384k.flac", test::flacClaiming(20ull * 384000, 384000));
    ReverbIr ir;
    EXPECT_EQ(readReverbIr(flac, ir), "That IR is empty.");
    EXPECT_EQ(ir.samples.getNumSamples(), 0);
}

// A named pipe under an audio file's name is refused at once by every loader; opening it would
// wait for a writer for ever.
TEST(AudioFileLoaders, NamedPipesAreNotOpened)
{
    TempFolder folder;
    const auto pipe = folder.dir.getChildFile("x.wav");
    ASSERT_TRUE(test::makeFifo(pipe));
    std::promise<Outcome> promise;
    auto answer = promise.get_future();
    std::thread loader([&promise, pipe] { promise.set_value(loadEverywhere(pipe)); });
    const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "a loader waits on the pipe";
    while (!answered && loader.joinable())
    {
        // Lets a blocked open return, so that the test ends.
        const int fd = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        if (answer.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            break;
    }
    loader.join();
    if (answered)
    {
        const auto o = answer.get();
        EXPECT_TRUE(o.cab.isNotEmpty());
        EXPECT_TRUE(o.reverbCheck.isNotEmpty());
        EXPECT_TRUE(o.reverb.isNotEmpty());
        EXPECT_TRUE(o.track.isNotEmpty());
    }
    EXPECT_FALSE(isRegularFile(pipe));
    EXPECT_TRUE(isRegularFile(folder.write("plain.wav", test::wavFile({}))));
}

// Well-formed files of the same kinds still load: RF64 with metadata after its samples, WAVs
// with ordinary iXML and axml (not always UTF-8), many channels, a FLAC, an Ogg Vorbis and an
// MP3 song.
TEST(AudioFileLoaders, WellFormedFilesStillLoad)
{
    TempFolder folder;
    const Bytes ixml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- take 3 -->\n<BWFXML><IXML_VERSION>2.10"
                       "</IXML_VERSION><NOTE a='x>y'>it's <![CDATA[<fine>]]></NOTE><EMPTY/></BWFXML>";
    Bytes bext(602, ' ');
    const struct
    {
        const char* name;
        Bytes bytes;
    } irs[] = {
        { "rf64.wav", test::rf64File({}) },
        { "rf64_bext_after_data.wav", test::rf64File(test::riffChunk("bext", bext)) },
        { "ixml.wav", test::wavFile(test::riffChunk("iXML", ixml)) },
        { "axml_after_data.wav", test::wavFile({}, test::riffChunk("axml", ixml)) },
        // Characters of several bytes, in UTF-8 and (as older recorders wrote them) in Latin-1.
        { "ixml_characters.wav",
          test::wavFile(
              test::riffChunk("iXML", "<BWFXML><NOTE>Caf\xC3\xA9 \xE2\x82\xAC caf\xE9 au lait</NOTE></BWFXML>")) },
        { "channels_64.wav", test::wavFile({}, {}, test::fmtChunk(64), test::pcm16(64, 64)) },
    };
    for (const auto& c : irs)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        expectLoadsEverywhere(file);
    }

    // Songs: each plays its own length at its pitch.
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto tone = test::sine(441.0, 44100.0, 1.0, 2);
    const struct
    {
        const char* name;
        Bytes bytes;
        AudioContainer container;
        double seconds;
    } songs[] = {
        { "song.flac", test::encoded(flac, tone, 44100.0, 16), AudioContainer::flac, 1.0 },
        { "song.ogg", test::encoded(ogg, tone, 44100.0, 16, 4), AudioContainer::ogg, 1.0 },
        { "silence.mp3", test::silentMp3(40), AudioContainer::mp3, 40 * 1152 / 44100.0 },
    };
    for (const auto& c : songs)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        AudioContainer found = AudioContainer::none;
        EXPECT_EQ(checkAudioFileLayout(file, &found), juce::String());
        EXPECT_EQ(found, c.container);
        juce::String error;
        const auto track = PracticeTrackLoader::load(file, 48000.0, error);
        ASSERT_NE(track, nullptr) << error;
        EXPECT_NEAR(track->audio.getNumSamples() / 48000.0, c.seconds, 0.03);
    }
}

// Containers the framework cannot read are named by the structure check.
TEST(AudioFileLoaders, OtherStreamsAreRefusedByTheCheck)
{
    TempFolder folder;
    // One page of one 19-byte packet: an Opus head.
    Bytes opus(27 + 1 + 19, '\1');
    opus.replace(0, 4, "OggS");
    opus.replace(4, 22, 22, '\0');
    opus[26] = 1;
    opus[27] = 19;
    opus.replace(28, 8, "OpusHead");
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        { "opus.ogg", opus },
        { "text.mp3", Bytes("ID3\3\0\0\0\0\0\0this is no audio at all", 33) },
        { "tag_past_end.mp3", Bytes("ID3\3\0\0\0\0\x7f\x7f\xff\xfb\x90\xc0", 14) },
        { "reserved_version.mp3", Bytes("\xff\xeb\x90\xc0", 4) + Bytes(413, '\0') },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(checkAudioFileLayout(folder.write(c.name, c.bytes)).isNotEmpty());
    }
}

} // namespace virn
