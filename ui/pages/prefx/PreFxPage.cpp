#include "ui/pages/prefx/PreFxPage.h"
#include "ui/look/GrabCursor.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/pages/prefx/SingKnobLnF.h"
#include "ui/widgets/StompSwitch.h"

namespace virn::ui
{

namespace
{
const char* const pedalNames[7] = { "HORIZON", "NEUTRON", "PULSAR", "VIRIVU", "CRESCENT", "ORBIT", "CEPHEID" };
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

    loadKnobArt();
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
    // The hold pad still pressed when the window closes lets go, as its release would: the
    // trigger must not stay held with nothing left to release it.
    padStateChanged(false, false);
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

void PreFxPage::loadKnobArt()
{
    const char* singKnobs[7] = { "kn_singularity_level_png",   "kn_singularity_fuzz_png", "kn_singularity_tone_png",
                                 "kn_singularity_circuit_png", "kn_singularity_bias_png", "kn_singularity_temp_png",
                                 "kn_singularity_gate_png" };
    for (size_t i = 0; i < 7; ++i)
        singKnobArt[i] = loadEmbeddedImage(singKnobs[i]);
    singKnobLnF = std::make_unique<SingKnobLnF>(singKnobArt);
}

// The faces come prepared (cut out of their backdrop, printed knobs painted out where the page
// draws live ones) and are decoded when the board is first drawn: a page that is never shown,
// such as the second chain's while the dual view is off, never decodes them.
void PreFxPage::loadBoardArt()
{
    if (boardArtLoaded)
        return;
    boardArtLoaded = true;
    const char* faces[6] = { "ped_horizon_face_png", "ped_pulsar_face_png",       "ped_virivu_face_png",
                             "ped_orbit_face_png",   "ped_cepheid_v162_face_png", "ped_capture_face_png" };
    const char* leds[6] = { "ped_horizon_ledoff_png", "ped_pulsar_ledoff_png",  "ped_virivu_ledoff_png",
                            "ped_orbit_ledoff_png",   "ped_cepheid_ledoff_png", "ped_capture_ledoff_png" };
    for (size_t i = 0; i < 6; ++i)
    {
        faceArt[i] = loadEmbeddedImage(faces[i]);
        ledOffArt[i] = loadEmbeddedImage(leds[i]);
    }

    const char* posts[5] = { "ped_mira_face_png", "ped_spinar_face_png", "ped_stardust_face_png",
                             "ped_redshift_face_png", "ped_plasma_face_png" };
    const char* postLeds[5] = { "ped_mira_ledoff_png", "ped_spinar_ledoff_png", "ped_stardust_ledoff_png",
                                "ped_redshift_ledoff_png", "ped_plasma_ledoff_png" };
    for (size_t i = 0; i < 5; ++i)
    {
        postArt[i] = loadEmbeddedImage(posts[i]);
        postLedOff[i] = loadEmbeddedImage(postLeds[i]);
    }
    singularityLitArt = loadEmbeddedImage("ped_singularity_led_on_png");
    singularityUnlitArt = loadEmbeddedImage("ped_singularity_led_off_png");

    neutronArt = loadEmbeddedImage("ped_neutron_face_png");
    neutronLedOff = loadEmbeddedImage("ped_neutron_ledoff_png");
    crescentArt = loadEmbeddedImage("ped_eclipse_face_png");
    crescentLedOff = loadEmbeddedImage("ped_eclipse_ledoff_png");
    magnetarArt = loadEmbeddedImage("ped_magnetar_face_png");
    magnetarLedOff = loadEmbeddedImage("ped_magnetar_ledoff_png");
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
