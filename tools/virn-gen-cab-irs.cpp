// Synthesises the cabinet IRs the program ships, from the cabinet engine's own speaker curves:
// for each IR a speaker of the speaker table in a cabinet (its box resonance, the back panel's
// low cut, the early reflections of its walls at the microphone's distance) taken by a
// microphone (its presence peak, proximity lift and high roll-off), imposed through the engine's
// minimum-phase curve filter on the reflection pattern. Writes mono 24-bit WAV files at 48 kHz
// and a recipe beside each; the same bytes on every run.
//
//     virn-gen-cab-irs <content folder>     (assets/content: writes builtin/ and irs/)
#include "engines/cab/ResponseCurve.h"
#include "engines/cab/SpeakerTable.h"
#include "storage/WholeFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int irLength = 4096; // 85 ms: the cabinet's body and its room's first reflections

enum class Mic
{
    sm57,
    e606,
    pdmic75,
    ribbon,
    largeDynamic
};

struct Cabinet
{
    const char* name;
    double resonanceHz, resonanceDb, resonanceOctaves;
    double lowCutHz; // the closed back's 12 dB per octave low cut
    double depthM;   // front to back panel
    double widthM;
};

constexpr Cabinet cab4x12 { "4x12 closed back", 95.0, 4.0, 0.6, 70.0, 0.36, 0.76 };
constexpr Cabinet cab2x12 { "2x12 open back", 120.0, 2.5, 0.7, 85.0, 0.26, 0.68 };
constexpr Cabinet cab8x10 { "8x10 bass", 58.0, 3.5, 0.8, 35.0, 0.44, 0.61 };

struct IrRecipe
{
    const char* file;
    const char* folder; // "builtin" or "irs"
    Cabinet cabinet;
    int speaker; // speaker table code
    Mic mic;
    double distanceM;  // capsule to cone
    double offAxisDeg; // 0 on the cap's axis
    double highCutHz;  // the speaker's cone break-up limit
};

const char* micName(Mic m)
{
    switch (m)
    {
    case Mic::sm57:
        return "SM57-style cardioid dynamic";
    case Mic::e606:
        return "e606-style flat-face dynamic";
    case Mic::pdmic75:
        return "PDMIC75-style dark dynamic";
    case Mic::ribbon:
        return "figure-eight ribbon";
    case Mic::largeDynamic:
        return "large-diaphragm bass dynamic";
    }
    return "";
}

double bump(double f, double centre, double db, double octaves)
{
    const double x = std::log2(f / centre) / octaves;
    return db * std::exp(-0.5 * x * x);
}

double lowCut2(double f, double fc)
{
    const double r = (f / fc) * (f / fc);
    return 10.0 * std::log10(r * r / ((1.0 - r) * (1.0 - r) + r * 2.0 * 0.5));
}

double highCut(double f, double fc, int order) { return -10.0 * order * std::log10(1.0 + std::pow(f / fc, 2.0)); }

double micCurveDb(Mic m, double f, double distanceM, double offAxisDeg)
{
    // Cardioid proximity lift, strongest close up.
    const double proximity = (m == Mic::ribbon ? 6.0 : 4.0) * std::exp(-distanceM / 0.05);
    double db = bump(f, 120.0, proximity, 1.2);
    switch (m)
    {
    case Mic::sm57:
        db += bump(f, 5500.0, 4.5, 0.7) - bump(f, 400.0, 1.0, 1.0) + highCut(f, 14000.0, 2);
        break;
    case Mic::e606:
        db += bump(f, 4200.0, 3.0, 0.9) - bump(f, 700.0, 1.5, 1.0) + highCut(f, 15000.0, 2);
        break;
    case Mic::pdmic75:
        db += bump(f, 2600.0, 2.5, 1.0) + highCut(f, 7500.0, 2);
        break;
    case Mic::ribbon:
        db += bump(f, 200.0, 2.0, 1.5) + highCut(f, 6500.0, 1) + highCut(f, 12000.0, 2);
        break;
    case Mic::largeDynamic:
        db += bump(f, 3500.0, 2.0, 1.0) - bump(f, 350.0, 2.0, 1.0) + highCut(f, 10000.0, 2);
        break;
    }
    // Off the cap's axis the highest band falls away first.
    db += highCut(f, 9000.0 * std::cos(offAxisDeg * 3.14159265358979 / 180.0) + 2500.0, 1) * (offAxisDeg / 45.0);
    return db;
}

std::vector<double> synthesise(const IrRecipe& r)
{
    // Reflection pattern: the direct sound, the back panel through the cone, the floor, the
    // side walls, each later and weaker with distance; a closed box rings a little longer.
    std::vector<double> ir(irLength, 0.0);
    const double c = 343.0;
    ir[8] = 1.0;
    struct Path
    {
        double extraM, gain;
    };
    const Path paths[] = { { 2.0 * r.cabinet.depthM, -0.22 },
                           { 2.0 * (0.35 + r.distanceM), 0.16 },
                           { r.cabinet.widthM, 0.12 },
                           { 2.0 * r.cabinet.depthM + r.cabinet.widthM, -0.07 },
                           { 2.4 + 2.0 * r.distanceM, 0.05 } };
    for (const auto& p : paths)
    {
        const double at = 8.0 + p.extraM / c * rate;
        const int i = static_cast<int>(at);
        const double frac = at - i;
        if (i + 1 < irLength)
        {
            ir[static_cast<std::size_t>(i)] += p.gain * (1.0 - frac);
            ir[static_cast<std::size_t>(i + 1)] += p.gain * frac;
        }
    }
    const auto curve = [&r](double f) {
        const double speaker = r.speaker >= 0 ? virn::speakerResponseDb(r.speaker, f) : 0.0;
        return speaker + bump(f, r.cabinet.resonanceHz, r.cabinet.resonanceDb, r.cabinet.resonanceOctaves)
               + lowCut2(f, r.cabinet.lowCutHz) + highCut(f, r.highCutHz, 3)
               + micCurveDb(r.mic, f, r.distanceM, r.offAxisDeg);
    };
    virn::applyResponseCurve(ir, rate, curve);
    // A short fade keeps the end of the file from clicking.
    for (int i = irLength - 512; i < irLength; ++i)
        ir[static_cast<std::size_t>(i)] *= 0.5 + 0.5 * std::cos(3.14159265358979 * (i - (irLength - 512)) / 512.0);
    double peak = 0.0;
    for (double v : ir)
        peak = std::max(peak, std::abs(v));
    for (double& v : ir)
        v *= 0.7 / peak;
    return ir;
}

bool writeIr(const juce::File& file, const std::vector<double>& ir)
{
    juce::AudioBuffer<float> buffer(1, static_cast<int>(ir.size()));
    for (std::size_t i = 0; i < ir.size(); ++i)
        buffer.setSample(0, static_cast<int>(i), static_cast<float>(ir[i]));
    // Moved into place only once every byte is on the disk: a full disk leaves the earlier IR.
    juce::TemporaryFile temp(file);
    juce::int64 fileBytes = 0;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            return false;
        auto* const written = stream.get();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 1, 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        if (!writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()) || !writer->flush())
            return false;
        fileBytes = written->getPosition();
    }
    // A write cut short by the disk sets no error: only the length shows it.
    return temp.getFile().getSize() == fileBytes && temp.overwriteTargetFileWithTemporary();
}

} // namespace

int main(int argc, char** argv)
{
    // One folder, never an option: "--help" would otherwise become a folder of that name.
    if (argc != 2 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: virn-gen-cab-irs <content folder>\n");
        const bool asked = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        return asked ? 0 : 2;
    }
    // Speaker codes of the speaker table: 0 GREENBACK, 1 V30, 2 CREAMBACK, 3 G12T-75, 4 G12H,
    // 5 ALNICO BLUE, 7 EVM12L, 9 DV-77, 10 ROCKDRIVER JR; the bass cab has no table speaker.
    const IrRecipe recipes[] = {
        { "defcab_left.wav", "builtin", cab4x12, 1, Mic::sm57, 0.02, 0.0, 6500.0 },
        { "defcab_right.wav", "builtin", cab4x12, 0, Mic::ribbon, 0.15, 10.0, 6000.0 },
        { "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav", "irs", cab8x10, -1, Mic::largeDynamic, 0.05, 0.0,
          4500.0 },
        { "VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav", "irs", cab8x10, -1, Mic::ribbon, 0.3, 0.0, 4500.0 },
        { "VIRN 4x12 Pack 01 - V30 SM57 (VIRN original, CC0).wav", "irs", cab4x12, 1, Mic::sm57, 0.01, 0.0, 6500.0 },
        { "VIRN 4x12 Pack 09 - V30 PDMIC75 (VIRN original, CC0).wav", "irs", cab4x12, 1, Mic::pdmic75, 0.03, 15.0,
          6500.0 },
        { "VIRN 4x12 Pack 02 - DV-77 SM57 (VIRN original, CC0).wav", "irs", cab4x12, 9, Mic::sm57, 0.01, 0.0, 7000.0 },
        { "VIRN 4x12 Pack 13 - DV-77 SM57 (VIRN original, CC0).wav", "irs", cab4x12, 9, Mic::sm57, 0.06, 30.0, 7000.0 },
        { "VIRN 4x12 Pack 03 - Rockdriver Jr e606 (VIRN original, CC0).wav", "irs", cab4x12, 10, Mic::e606, 0.01, 0.0,
          6000.0 },
        { "VIRN 4x12 Pack 11 - Rockdriver Jr SM57 (VIRN original, CC0).wav", "irs", cab4x12, 10, Mic::sm57, 0.03, 20.0,
          6000.0 },
        { "VIRN Match - Ruzaza Divo (VIRN original, CC0).wav", "irs", cab4x12, 2, Mic::sm57, 0.02, 10.0, 6500.0 },
        { "VIRN Match - Magnetar Crunch (VIRN original, CC0).wav", "irs", cab2x12, 4, Mic::e606, 0.02, 0.0, 6000.0 },
        { "VIRN Match - Comet Dust (VIRN original, CC0).wav", "irs", cab2x12, 5, Mic::ribbon, 0.1, 0.0, 7000.0 },
        { "VIRN Match - Event Horizon (VIRN original, CC0).wav", "irs", cab4x12, 3, Mic::sm57, 0.04, 25.0, 7000.0 },
        { "VIRN Match - Ion Storm (VIRN original, CC0).wav", "irs", cab4x12, 7, Mic::pdmic75, 0.02, 0.0, 7500.0 },
    };
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    int failures = 0;
    for (const auto& r : recipes)
    {
        const auto folder = root.getChildFile(r.folder);
        folder.createDirectory();
        const auto file = folder.getChildFile(r.file);
        if (!writeIr(file, synthesise(r)))
        {
            std::fprintf(stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }
        juce::DynamicObject::Ptr recipe = new juce::DynamicObject();
        recipe->setProperty("file", juce::String(r.file));
        recipe->setProperty("generator", "tools/virn-gen-cab-irs.cpp");
        recipe->setProperty("cabinet", juce::String(r.cabinet.name));
        recipe->setProperty(
            "speaker", r.speaker >= 0 ? juce::String(virn::speakerTable()[static_cast<std::size_t>(r.speaker)].name)
                                      : juce::String("bass 10-inch driver (flat)"));
        recipe->setProperty("microphone", juce::String(micName(r.mic)));
        recipe->setProperty("distance_m", r.distanceM);
        recipe->setProperty("off_axis_deg", r.offAxisDeg);
        recipe->setProperty("speaker_high_cut_hz", r.highCutHz);
        recipe->setProperty("sample_rate", rate);
        recipe->setProperty("length", irLength);
        recipe->setProperty("seed", "none: the synthesis is deterministic and uses no random numbers");
        const auto recipeFile = folder.getChildFile(file.getFileNameWithoutExtension() + ".recipe.json");
        if (!virn::replaceFileWithText(recipeFile, juce::JSON::toString(juce::var(recipe.get())) + "\n"))
        {
            std::fprintf(stderr, "could not write %s\n", recipeFile.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }
        std::printf("%s\n", file.getFullPathName().toRawUTF8());
    }
    return failures == 0 ? 0 : 1;
}
