#include "ui/pages/prefx/PreFxPage.h"
#include "ui/look/GrabCursor.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/pages/prefx/PedalPhotoPrep.h"
#include "ui/pages/prefx/SingKnobLnF.h"
#include "ui/widgets/StompSwitch.h"

namespace virn::ui
{

namespace
{
const char* const pedalNames[7] = { "HORIZON", "NEUTRON", "PULSAR", "VIRIVU", "CRESCENT", "ORBIT", "CEPHEID" };

// A face photograph cut out of its backdrop, its printed knobs erased where the page draws
// live ones. The cut-out is most of what building the board costs (and the dual view builds two
// boards), while its result depends on the embedded picture and the fixed knob table alone: a
// prepared face goes to JUCE's image cache, which keeps it while a page uses it and for a few
// seconds after, and releases it at shutdown. The pages only draw the faces; one that edits a face
// (the CEPHEID retouch) works on a copy of its own.
juce::Image preparedFace(const char* resource, const PedalFace* knobs)
{
    const int knobTable = knobs == nullptr ? -1 : knobs == &crescentFace ? 100 : int(knobs - pedalFaceTable);
    const auto key = ("prepared pedal face " + juce::String(resource) + " " + juce::String(knobTable)).hashCode64();
    if (auto cached = juce::ImageCache::getFromHashCode(key); cached.isValid())
        return cached;
    auto photo = cutOutPedalPhoto(loadEmbeddedImage(resource));
    if (knobs != nullptr)
        photo = removePhotoKnobs(photo, knobs->knobX, knobs->knobCount, knobs->knobY, knobs->knobRadius, knobs->width);
    if (photo.isValid())
        juce::ImageCache::addImageToCache(photo, key);
    return photo;
}
} // namespace

PreFxPage::Grip::Grip(PreFxPage& p, int c) : page(p), code(c)
{
    setMouseCursor(grabCursor());
    setTooltip("Drag " + juce::String(pedalNames[c])
               + " (here or anywhere on the pedal) to move it on the board; signal runs left to right. Double-click: "
                 "factory order");
}

PreFxPage::PreFxPage(EditorModel& p, EditorServices& s) : PageBase(p, s)
{
    setName("PRE FX");
    loader = std::make_unique<juce::ThreadPool>(1);
    for (int slot = 0; slot < 4; ++slot)
        board.slotLoaded[size_t(slot)] = model.captures().hasPedalCapture(slot);

    loadArt();
    createUpperRow();
    createCaptureSlots();
    createLowerRow();
    createDavodoPanel();
    registerUpperFollowers();
    createGrips();
    buildLowerFollowers();
    refreshFromState();
}

PreFxPage::~PreFxPage()
{
    // The knobs outlive this page's members (the page base owns them): they let go of the look
    // that is about to go.
    for (auto* knob : singKnobs)
        if (knob != nullptr && &knob->getLookAndFeel() == singKnobLnF.get())
        {
            knob->setLookAndFeel(nullptr);
            knob->sendLookAndFeelChange();
        }
    alive->store(false);
    // Jobs still queued are dropped; one that is loading finishes first (its answer is ignored).
    loader->removeAllJobs(true, -1);
}

void PreFxPage::loadArt()
{
    const char* faces[6] = { "ped_horizon_jpg", "ped_pulsar_jpg",       "ped_virivu_jpg",
                             "ped_orbit_jpg",   "ped_cepheid_v162_jpg", "ped_capture_jpg" };
    const char* leds[6] = { "ped_horizon_ledoff_png", "ped_pulsar_ledoff_png",  "ped_virivu_ledoff_png",
                            "ped_orbit_ledoff_png",   "ped_cepheid_ledoff_png", "ped_capture_ledoff_png" };
    for (size_t i = 0; i < 6; ++i)
    {
        faceArt[i] = preparedFace(faces[i], &pedalFaceTable[i]);
        ledOffArt[i] = loadEmbeddedImage(leds[i]);
    }
    faceArt[4] = retouchCepheidPhoto(faceArt[4]);

    const char* posts[5] = { "ped_mira_jpg", "ped_spinar_jpg", "ped_stardust_jpg", "ped_redshift_jpg",
                             "ped_plasma_jpg" };
    const char* postLeds[5] = { "ped_mira_ledoff_png", "ped_spinar_ledoff_png", "ped_stardust_ledoff_png",
                                "ped_redshift_ledoff_png", "ped_plasma_ledoff_png" };
    for (size_t i = 0; i < 5; ++i)
    {
        postArt[i] = preparedFace(posts[i], nullptr);
        postLedOff[i] = loadEmbeddedImage(postLeds[i]);
    }
    singularityLitArt = loadEmbeddedImage("ped_singularity_led_on_png");
    singularityUnlitArt = loadEmbeddedImage("ped_singularity_led_off_png");
    const char* singKnobs[7] = { "kn_singularity_level_png",   "kn_singularity_fuzz_png", "kn_singularity_tone_png",
                                 "kn_singularity_circuit_png", "kn_singularity_bias_png", "kn_singularity_temp_png",
                                 "kn_singularity_gate_png" };
    for (size_t i = 0; i < 7; ++i)
        singKnobArt[i] = loadEmbeddedImage(singKnobs[i]);
    singKnobLnF = std::make_unique<SingKnobLnF>(singKnobArt);

    neutronArt = preparedFace("ped_neutron_jpg", &pedalFaceTable[orbitFace]);
    neutronLedOff = loadEmbeddedImage("ped_neutron_ledoff_png");
    crescentArt = preparedFace("ped_eclipse_jpg", &crescentFace);
    crescentLedOff = loadEmbeddedImage("ped_eclipse_ledoff_png");
    magnetarArt = preparedFace("ped_magnetar_jpg", &pedalFaceTable[magnetarFace]);
    magnetarLedOff = loadEmbeddedImage("ped_magnetar_ledoff_png");
    backdrop = loadEmbeddedImage("board_slate_jpg");
}

void PreFxPage::registerUpperFollowers()
{
    for (auto* child : getChildren())
    {
        const auto b = child->getBounds().toFloat();
        const juce::Point<float> centre(b.getX() + b.getWidth() / 2.0f, b.getY() + b.getHeight() / 2.0f);
        if (centre.y < PedalBoardGeometry::upperTop || centre.y >= PedalBoardGeometry::upperBottom)
            continue;
        for (int code = 0; code < 7; ++code)
        {
            const float start = board.pedalSlotX(code) + float(board.roundedSlide(code));
            if (centre.x >= start && centre.x < start + PedalBoardGeometry::bodyWidth(code))
            {
                upperFollowers.push_back({ child, code, child->getBounds(), 0 });
                break;
            }
        }
    }
}

void PreFxPage::createGrips()
{
    for (int code = 0; code < 7; ++code)
    {
        auto* grip = new Grip(*this, code);
        addOnTop(grip);
        grips.push_back(grip);
    }
}

juce::Rectangle<int> PreFxPage::elementBounds(int id) const
{
    const auto r = board.elementRect(id);
    return { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
             juce::roundToInt(r.getHeight()) };
}

} // namespace virn::ui
