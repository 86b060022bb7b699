// Draws every picture of the interface at the pixel size and registration its drawing code
// relies on, and writes them as PNG into the folder named on the command line. Deterministic:
// textures come from hashed noise with fixed seeds (assets/README.md).
#include "PedalFacePrep.h"
#include "PedalPhotos.h"
#include "Pictures.h"
#include "PostRack.h"

#include <functional>
#include <iostream>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

// Pairs each output file name with a function that paints its picture, then runs the pairs one
// after the other. jobs() builds the whole list without painting anything, which keeps listing the
// names cheap. main narrows the list by the command line, calls paint for what remains and picks
// the encoder from the ending of the name. The first picture that cannot be written ends the run.
struct Job
{
    // More than a label: main reads the format from its ending (.jpg, _face.png or other), and
    // --only searches in it.
    juce::String file;
    // Runs after jobs() has returned, so whatever a lambda needs from a loop must be captured by
    // value; a reference would dangle by then.
    std::function<juce::Image()> paint;
};

std::vector<Job> jobs()
{
    using namespace art;
    // Painters that take no arguments stand here by name, the others are wrapped in a lambda that
    // fixes their arguments.
    std::vector<Job> list = {
        { "strip.png", [] { return paintStrip(1280, 128); } },
        { "well.png", [] { return paintWell(472, 132); } },
        { "btn_up.png", [] { return paintButtonFace(256, 171, false); } },
        { "btn_down.png", [] { return paintButtonFace(256, 171, true); } },
        { "fader_slot.png", [] { return paintFaderSlot(200, 71); } },
        { "fader_cap.png", [] { return paintFaderCap(113, 58); } },
        { "bx_fader_cap.png", [] { return paintBxFaderCap(52, 97); } },
        // The plain lamps are green, like the first steps of a level meter; red is the meter's top.
        { "led_on.png", [] { return paintLed(128, Colour(0xff3ee86c), true); } },
        { "led_off.png", [] { return paintLed(128, Colour(0xff3ee86c), false); } },
        { "led_on_red.png", [] { return paintLed(128, Colour(0xffff3b2f), true); } },
        { "led_on_amber.png", [] { return paintLed(128, Colour(0xffffae42), true); } },
        { "led_off_amber.png", [] { return paintLed(128, Colour(0xffffae42), false); } },
        { "plate.png", [] { return paintPlate(528, 290); } },
        { "knob_black_base.png", paintBlackKnobBase },
        { "knob_black_ptr.png", paintBlackKnobPointer },
        { "knob_black_shadow.png", paintBlackKnobShadow },
        { "knob_cyc_base.png", paintCycKnobBase },
        { "knob_cyc_ptr.png", paintCycKnobPointer },
        { "knob_cyc_shadow.png", paintCycKnobShadow },
        { "knob_white_strip64_1x.png", [] { return paintFilmStrip(86, true, 43.0f, 45.0f); } },
        { "knob_white_strip64_2x.png", [] { return paintFilmStrip(172, true, 43.0f, 45.05f); } },
        { "knob_vega_strip64_1x.png", [] { return paintFilmStrip(114, false, 56.7f, 57.0f); } },
        { "knob_vega_strip64_2x.png", [] { return paintFilmStrip(228, false, 56.7f, 57.0f); } },
        { "toggle_up.png", [] { return paintBatSide(true, false); } },
        { "toggle_down.png", [] { return paintBatSide(false, false); } },
        { "toggle_up_tight.png", [] { return paintBatSide(true, true); } },
        { "toggle_down_tight.png", [] { return paintBatSide(false, true); } },
        { "toggle_ortho_up.png", [] { return paintBatFront(2); } },
        { "toggle_ortho_mid.png", [] { return paintBatFront(1); } },
        { "toggle_ortho_down.png", [] { return paintBatFront(0); } },
        { "toggle_mid.png", paintLeverMid },
    };
    // The index picks the name part and also goes to the painter as a number, so reordering an
    // array would put pictures under the wrong names. The first finish has no name part: f 0, v 2
    // gives bigknob1510_base_0.png, f 1, v 0 gives bigknob1510_gloss_base_m16.png.
    const char* finishes[3] = { "", "gloss_", "knurl_" };
    const char* views[5] = { "m16", "m8", "0", "p8", "p16" };
    for (int f = 0; f < 3; ++f)
        for (int v = 0; v < 5; ++v)
        {
            const juce::String stem = juce::String("bigknob1510_") + finishes[f];
            // Runs from 900 to 924. The step of 10 per finish is larger than the five views, so no
            // two bases share a seed.
            const auto seed = static_cast<std::uint32_t>(900 + 10 * f + v);
            list.push_back({ stem + "base_" + views[v] + ".png", [=] { return paintLayeredBase(564, v, f, seed); } });
            // The view is not passed on, so the five pointer files of one finish are painted by
            // the same call and differ in name only.
            list.push_back({ stem + "ptr_" + views[v] + ".png", [=] { return paintLayeredPointer(564, f); } });
        }
    const char* mounts[4] = { "", "a_", "b_", "c_" };
    for (int m = 0; m < 4; ++m)
    {
        // Here the base depends on the mount and the pointer does not: m 2 gives
        // bigknob1510_davodo_b_base_0.png, while the four pointers come from one fixed call.
        const juce::String stem = juce::String("bigknob1510_davodo_") + mounts[m];
        list.push_back({ stem + "base_0.png", [=] { return paintDavodoBase(m); } });
        list.push_back({ stem + "ptr_0.png", [] { return paintLayeredPointer(85, 0); } });
    }
    // Four files per number; for 3 they are micthumb_3, micspr_3_0, micspr_3_1 and micside_3.
    for (int v = 0; v < 9; ++v)
    {
        list.push_back({ "micthumb_" + juce::String(v) + ".png", [=] { return paintMicThumb(v); } });
        for (int s = 0; s < 2; ++s)
            list.push_back(
                { "micspr_" + juce::String(v) + "_" + juce::String(s) + ".png", [=] { return paintMicSprite(v, s); } });
        list.push_back({ "micside_" + juce::String(v) + ".png", [=] { return paintMicSide(v); } });
    }
    list.push_back({ "cab_side.png", paintCabSide });
    const std::pair<const char*, AmpFace> faces[] = {
        { "amp_nebula.png", AmpFace::nebula },         { "amp_vega.png", AmpFace::vega },
        { "amp_betelgeuse.jpg", AmpFace::betelgeuse }, { "amp_capture.jpg", AmpFace::capture },
        { "amp_virivu.jpg", AmpFace::virivu },         { "amp_rovavurad_mock.jpg", AmpFace::rovavurad }
    };
    for (const auto& [file, face] : faces)
    {
        const juce::String name(file);
        // A plain copy, because C++17 does not let a lambda capture a structured binding. The
        // loops over jewels and cabinets do the same.
        const auto f = face;
        list.push_back({ name, [f] { return paintAmpFace(f, 1); } });
        // Puts _2x before the extension: amp_vega.png becomes amp_vega_2x.png. The first call
        // drops the dot and the second keeps it, so it appears once.
        list.push_back(
            { name.upToLastOccurrenceOf(".", false, false) + "_2x" + name.fromLastOccurrenceOf(".", true, false),
              [f] { return paintAmpFace(f, 2); } });
    }
    const std::pair<const char*, JewelKind> jewels[] = { { "nebula", JewelKind::nebula },
                                                         { "vega", JewelKind::vega },
                                                         { "betelgeuse", JewelKind::betelgeuse },
                                                         { "capture", JewelKind::capture } };
    for (const auto& [name, kind] : jewels)
    {
        const auto j = kind;
        // Two sizes, lit and unlit, make four files per jewel, such as vega_jewel_off_2x.png. The
        // switch below is added once per jewel, outside this loop.
        for (int k = 1; k <= 2; ++k)
            for (bool lit : { true, false })
                list.push_back(
                    { juce::String(name) + "_jewel_" + (lit ? "on" : "off") + "_" + juce::String(k) + "x.png",
                      [=] { return paintJewel(j, lit, k); } });
        list.push_back({ juce::String("sw_bright_") + name + ".png", [j] { return paintBrightSwitch(j); } });
    }
    list.push_back({ "tuner_plate_1x.png", [] { return paintTunerPlate(1); } });
    list.push_back({ "tuner_plate_2x.png", [] { return paintTunerPlate(2); } });
    list.push_back({ "board_slate.jpg", paintBoardSlate });
    for (const auto& spec : pedalPhotoSpecs())
    {
        // The whole spec is copied into each of the three jobs, so they do not depend on the list
        // that the loop walks through.
        list.push_back({ spec.file + ".jpg", [spec] { return paintPedalPhoto(spec); } });
        // A spec may name its lamp patch itself; if it leaves that empty, the name is the photo's
        // with _ledoff added.
        const auto patch = spec.patchFile.isNotEmpty() ? spec.patchFile : spec.file + "_ledoff";
        list.push_back({ patch + ".png", [spec] { return paintPedalLampPatch(spec); } });
        list.push_back({ preparedFaceFile(spec), [spec] { return paintPreparedFace(spec); } });
    }
    list.push_back({ "ped_singularity_led_on.png", [] { return paintSingularityPhoto(true); } });
    list.push_back({ "ped_singularity_led_off.png", [] { return paintSingularityPhoto(false); } });
    // The index selects both the file name and the knob, so singularityKnobFiles needs at least
    // seven entries in the order the painter expects.
    for (int i = 0; i < 7; ++i)
        list.push_back({ juce::String(singularityKnobFiles[i]) + ".png", [i] { return paintSingularityKnob(i); } });
    list.push_back({ "eqf_art.jpg", paintEqFace });
    list.push_back({ "eqf_cap.png", [] { return paintEqCap(true); } });
    list.push_back({ "eqf_cap_off.png", [] { return paintEqCap(false); } });
    list.push_back({ "ten_plate.jpg", paintTenPlate });
    // The flag asks for a second picture at double size. With two of five set, this table yields
    // seven files.
    const std::tuple<const char*, CabPhoto, bool> cabs[] = { { "cab_4x12", CabPhoto::cab4x12, false },
                                                             { "cab_2x12", CabPhoto::cab2x12, false },
                                                             { "cab_1x12", CabPhoto::cab1x12, false },
                                                             { "cab_virivu810", CabPhoto::virivu810, true },
                                                             { "cab_b410", CabPhoto::bass410, true } };
    for (const auto& [name, cab, sharp] : cabs)
    {
        const auto c = cab;
        list.push_back({ juce::String(name) + ".jpg", [c] { return paintCabPhoto(c, 1); } });
        if (sharp)
            list.push_back({ juce::String(name) + "_2x.jpg", [c] { return paintCabPhoto(c, 2); } });
    }
    list.push_back({ "post_rack_noknobs.jpg", paintPostRack });
    list.push_back({ "rack_binary.jpg", paintBinaryStrip });
    return list;
}

} // namespace

// Returns 0 when everything asked for was done, 1 when a picture could not be written and 2 when
// the folder argument is missing. Options are recognised by position, not searched for.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: virn_gen_art <output folder> [--list | --only <part of a file name> [--png]]\n";
        return 2;
    }
    const auto all = jobs();
    // Leaves before the folder is created, so listing touches nothing on disk, though a folder
    // argument still has to stand in front of --list.
    if (argc > 2 && juce::String(argv[2]) == "--list")
    {
        for (const auto& job : all)
            std::cout << job.file << "\n";
        return 0;
    }
    const juce::File folder(juce::String::fromUTF8(argv[1]));
    // Also creates missing parent folders; an existing folder is kept with its contents.
    folder.createDirectory();
    // --only redraws the pictures whose file names hold the text, to look at one while drawing it.
    // --png writes them all as PNG, for viewers that read no JPEG.
    const juce::String only = argc > 3 && juce::String(argv[2]) == "--only" ? juce::String(argv[3]) : juce::String();
    // Counts only as the fourth argument. An empty text after --only switches the filter off, so
    // --only "" --png writes the whole set as PNG.
    const bool allPng = argc > 4 && juce::String(argv[4]) == "--png";
    for (const auto& job : all)
    {
        // Case-sensitive and matching anywhere in the name: vega selects both amp pictures, the
        // film strips, the jewels and the switch of that name.
        if (only.isNotEmpty() && !job.file.contains(only))
            continue;
        const auto image = job.paint();
        const bool jpeg = job.file.endsWith(".jpg") && !allPng;
        const auto file = folder.getChildFile(allPng ? job.file.replace(".jpg", ".png") : job.file);
        // With --png this is false as well, so every picture then goes through writePng, under a
        // name whose .jpg has been replaced.
        const bool face = job.file.endsWith("_face.png") && !allPng;
        const bool ok = jpeg   ? art::writeJpeg(image, file, 0.9f)
                        : face ? art::writeExactPng(image, file)
                               : art::writePng(image, file);
        // Files written before the failure stay in the folder and the later ones are not
        // attempted, so a run that returned 1 can leave a mixture of new and old pictures.
        if (!ok)
        {
            std::cerr << "virn_gen_art: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
