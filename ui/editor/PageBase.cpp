/*
 * Gives the editor's pages their common machinery: factories that create, own and bind controls, a
 * poll that refreshes on change, the tall layout and shared drawing helpers. A factory puts the
 * control in widgets and its attachment in a separate list, and sliders and buttons bound here get
 * their parameter ID as a property, from which the poll works out which knobs to dim. In the tall
 * layout, children move by transform, the page paints once per placement, and mapEventToPage takes
 * mouse positions back to design coordinates. Painters share one paint scale, which
 * drawReadableText reads.
 */
#include "ui/editor/PageBase.h"

#include "processor/interfaces/EditorModel.h"
#include "rig/DualRigLink.h"
#include "ui/editor/SliderText.h"
#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/PressButton.h"

#include <cmath>
#include <memory>

namespace virn::ui
{

// Returns a reference to one shared value, so a painter that changes it has to put the old value
// back. At the initial 1, drawReadableText takes its plain path.
float& currentPaintScale()
{
    static float scale = 1.0f;
    return scale;
}

namespace
{
bool legacyGlow()
{
    // Read once, on first use; a later change of the environment has no effect while the process
    // runs.
    static const bool on = juce::SystemStats::getEnvironmentVariable("VIRN_LEGACY_GLOW", "0") == "1";
    return on;
}

bool isUpper(juce::juce_wchar c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// An ID without a parameter counts as not off, so a switch name derived by the rules below that
// does not exist leaves its knob lit.
bool switchOff(const EditorModel& p, const juce::String& id)
{
    auto* raw = p.parameters.getRawParameterValue(id);
    return raw != nullptr && raw->load() < 0.5f;
}

// The knob rotates from about 213 to 507 degrees (0 at twelve o'clock, clockwise).
constexpr float knobArcStart = 3.7175856f, knobArcEnd = 8.8487854f;
constexpr int knobDragPixels = 220, popupHoverMs = 1200, tooltipNameLength = 40;
} // namespace

// Takes the text before the first capital and appends "On": "aLevel" gives "aOn", and an ID
// without capitals gets "On" after its full text. The two shimmer IDs must be tested first,
// because the general rule would turn them into "slOn" and "orOn", which are their group switches.
juce::String moduleSwitchId(const juce::String& pid)
{
    if (pid == "slShimmer")
        return "slShimOn";
    if (pid == "orShim")
        return "orShimOn";
    if (pid.startsWith("bx"))
        return "bassOn";
    // A leading capital would leave an empty prefix and produce the bare name "On".
    if (pid.isEmpty() || isUpper(pid[0]))
        return {};
    for (int i = 0; i < pid.length(); ++i)
        if (isUpper(pid[i]))
            return pid.substring(0, i) + "On";
    return pid + "On";
}

// Names a second switch that also has to be on. An ID starting with "mic1" belongs to "cabOn"
// here, while moduleSwitchId still derives its own switch from the prefix; the length tests keep
// the digit lookup inside the string.
juce::String groupSwitchId(const juce::String& pid)
{
    if (pid == "slShimmer")
        return "slOn";
    if (pid == "orShim")
        return "orOn";
    if (pid.length() > 2 && pid[0] == 'v' && isDigit(pid[1]))
        return "vlOn";
    if (pid.startsWith("mic") && pid.length() >= 4 && isDigit(pid[3]))
        return "cabOn";
    return {};
}

// Rounds to thousandths so tiny jitter does not force a repaint: 0.5 and 0.5004 both give 500,
// while 0.5006 gives 501. NaN and infinity become 0 because they have no integer value to round
// to.
int64_t SignatureHash::paramSignatureValue(float raw)
{
    const double v = double(raw) * 1000.0;
    return std::isfinite(v) ? int64_t(std::llround(v)) : 0;
}

float getParamValue(const EditorModel& model, const juce::String& pid)
{
    auto* raw = model.parameters.getRawParameterValue(pid);
    return raw != nullptr ? raw->load() : 0.0f;
}

void releaseHeldSliders(juce::Component& root)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (!source.isDragging())
            continue;
        auto* under = source.getComponentUnderMouse();
        auto* slider = dynamic_cast<juce::Slider*>(under);
        // The press may have landed on a child of the slider, so the search continues up through
        // the parents.
        if (slider == nullptr && under != nullptr)
            slider = under->findParentComponentOfClass<juce::Slider>();
        // Sliders outside root are left alone, since their drag can still end normally.
        if (slider == nullptr || !root.isParentOf(slider))
            continue;
        // The pointer's position is in screen coordinates, while the event needs it relative to
        // the slider.
        const auto at = slider->getLocalPoint(nullptr, source.getScreenPosition());
        const auto now = juce::Time::getCurrentTime();
        // Calling mouseUp directly makes the slider end its drag, which in turn lets its
        // attachment close the parameter gesture.
        slider->mouseUp(juce::MouseEvent(source, at, source.getCurrentModifiers(), source.getCurrentPressure(),
                                         source.getCurrentOrientation(), source.getCurrentRotation(),
                                         source.getCurrentTilt(true), source.getCurrentTilt(false), slider, slider, now,
                                         at, source.getLastMouseDownTime(), source.getNumberOfMultipleClicks(),
                                         source.hasMovedSignificantlySincePressed()));
    }
}

// Runs before the derived part of the page exists, so a resized() override in a derived page is
// not reached by this setSize.
PageBase::PageBase(EditorModel& p, EditorServices& s) : model(p), services(s) { setSize(designWidth, designHeight); }

// Attachments go before the controls they hold, each list last made first.
PageBase::~PageBase()
{
    // An attachment unregisters itself from its control when destroyed, so the control must still
    // be alive at that point.
    while (!comboAttachments.isEmpty())
        comboAttachments.removeLast();
    while (!buttonAttachments.isEmpty())
        buttonAttachments.removeLast();
    while (!sliderAttachments.isEmpty())
        sliderAttachments.removeLast();
    while (!widgets.isEmpty())
        widgets.removeLast();
}

// Dims a knob when its module switch is off, its group switch is off, or it belongs to the cab
// group while a capture supplies the cab. It runs on each poll, so a switch changed from anywhere
// takes effect at the next tick.
void PageBase::renewUnlitLooks()
{
    if (legacyGlow())
        return;
    for (auto* w : widgets)
    {
        auto* slider = dynamic_cast<juce::Slider*>(w);
        if (slider == nullptr)
            continue;
        // a page that keeps a control's look itself (the VIRIVU BX faders follow qbEqOn) marks it
        if (slider->getProperties().contains(ownUnlitProperty))
            continue;
        // A slider without the property yields an empty ID, hence an empty module name, and is
        // skipped below.
        const auto pid = slider->getProperties()["pid"].toString();
        const auto module = moduleSwitchId(pid);
        // A control that is itself the module switch must not be dimmed by its own value.
        if (module.isEmpty() || module == pid)
            continue;
        const auto group = groupSwitchId(pid);
        const bool unlit = switchOff(model, module) || (group.isNotEmpty() && switchOff(model, group))
                           || (group == "cabOn" && model.captures().captureSuppliesCab());
        // An unset flag counts as lit. Comparing first means an unchanged knob is neither
        // rewritten nor repainted on each tick.
        if (knobStyle(*slider).unlit.value_or(false) != unlit)
        {
            editKnobStyle(*slider, [unlit](KnobStyle& style) { style.unlit = unlit; });
            slider->repaint();
        }
    }
}

void PageBase::pollState()
{
    // Done before the signature test because switches may change a knob's look on a page whose
    // signature does not include them.
    renewUnlitLooks();
    const auto signature = stateSignature();
    // The stored signature starts with all bits set, so a page that keeps the default signature of
    // 0 still gets one refresh at its first poll and none after that.
    if (signature == lastSignature)
        return;
    // Stored before the refresh and computed from the state before it, so a change that
    // refreshFromState itself makes to the signature is picked up by the next poll.
    lastSignature = signature;
    refreshFromState();
    repaint();
}

bool PageBase::fileDropped(const juce::File&, juce::Point<int>) { return false; }

void PageBase::paint(juce::Graphics& g)
{
    // True means the placements have been painted. During that painting this method is entered
    // again, gets false and fills the background as usual.
    if (paintTallLayout(g))
        return;
    g.fillAll(pageColour());
}

//==============================================================================
void PageBase::applyTallLayout(bool enabled, float availableHeight, float displayScale)
{
    tallHeight = availableHeight;
    tallScale = displayScale;
    // Clearing first makes "disabled" and "no sections" the same case: an empty list, for which
    // the loop below removes the children's transforms.
    placements.clear();
    if (enabled)
    {
        const auto rows = tallLayoutSections();
        if (!rows.empty())
        {
            placements = layTallSections(rows, availableHeight, displayScale);
            tallLayoutApplied();
        }
    }
    for (auto* child : getChildren())
    {
        if (placements.empty())
        {
            child->setTransform({});
            continue;
        }
        // getBounds ignores the component's transform, so repeated calls start from the design
        // position and do not add up. The centre decides the section, so a control straddling two
        // sections moves whole with one of them.
        const auto c = child->getBounds().toFloat().getCentre();
        const int at = placementHolding(placements, c);
        // A child outside the placed sections is shifted far left out of view; its visible flag is
        // untouched, so returning to the plain layout needs no record of what was hidden.
        child->setTransform(at >= 0 ? placements[size_t(at)].transform
                                    : juce::AffineTransform::translation(-10000.0f, 0.0f));
    }
    repaint();
}

bool PageBase::paintTallLayout(juce::Graphics& g)
{
    // The flag breaks the recursion: paint calls this method, which calls paint for each
    // placement, and that inner call must draw the page's plain content.
    if (placements.empty() || paintingPlacements)
        return false;
    g.fillAll(pageColour());
    paintingPlacements = true;
    for (const auto& pl : placements)
    {
        juce::Graphics::ScopedSaveState save(g);
        g.addTransform(pl.transform);
        // Clips in design coordinates, since the transform is already applied, and rounds outwards
        // to whole pixels: a source from 10.4 to 20.2 is clipped from 10 with width 11. Without
        // the clip, each pass would paint the whole page over its neighbours.
        const int x0 = int(std::floor(pl.source.getX())), y0 = int(std::floor(pl.source.getY()));
        g.reduceClipRegion(x0, y0, int(std::ceil(pl.source.getRight())) - x0,
                           int(std::ceil(pl.source.getBottom())) - y0);
        paint(g);
    }
    paintingPlacements = false;
    return true;
}

juce::MouseEvent PageBase::mapEventToPage(const juce::MouseEvent& e) const
{
    if (placements.empty())
        return e;
    // Both the current and the mouse-down position are mapped, so drag distances computed from the
    // result are in design units too.
    const auto pos = pagePointToDesign(placements, e.position);
    const auto down = pagePointToDesign(placements, e.mouseDownPosition);
    return juce::MouseEvent(e.source, pos, e.mods, e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
                            e.eventComponent, e.originalComponent, e.eventTime, down, e.mouseDownTime,
                            e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
}

//==============================================================================
void PageBase::hookLink(juce::Slider& slider, const juce::String& pid)
{
    // Other IDs get no callbacks. For the linked ones, the slider's three callback slots are
    // taken, so a page that later assigns its own onValueChange, onDragStart or onDragEnd replaces
    // that part of the link.
    if (!isPedalParamId(pid) && pid != "aLevel" && pid != "bLevel" && !isAmpKnobParamId(pid))
        return;
    // Shared by pointer because each lambda holds its own copy of what it captures, and all three
    // must see the same flag.
    auto dragging = std::make_shared<bool>(false);
    slider.onDragStart = [this, pid, dragging] {
        *dragging = true;
        model.midi().applyDualLink(pid, LinkPhase::gestureStart, false);
    };
    slider.onValueChange = [this, pid, dragging] {
        // Changes that arrive without a drag, such as host automation, are not reported to the
        // link.
        if (*dragging)
            model.midi().applyDualLink(pid, LinkPhase::valueChanged, false);
    };
    slider.onDragEnd = [this, pid, dragging] {
        model.midi().applyDualLink(pid, LinkPhase::gestureEnd, false);
        *dragging = false;
    };
}

namespace
{
void setUpRotary(juce::Slider& knob)
{
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters(knobArcStart, knobArcEnd, true);
    // Dragging 220 pixels covers the full travel, so 55 pixels move the knob a quarter of it. With
    // velocity mode off, the speed of the drag makes no difference.
    knob.setMouseDragSensitivity(knobDragPixels);
    knob.setVelocityBasedMode(false);
}
} // namespace

// Sizes a square around the centre, with h as half its side. With sprites on and r = 30, a non-amp
// shape compares 40 with 51.6 and gets a side of 103; at r = 10 the margin wins, 20 against 17.2.
// For the amp shape 1.72 r wins at any positive radius.
juce::Slider* PageBase::addKnob(const juce::String& pid, juce::Point<float> c, float r, KnobShape shape,
                                juce::Colour accent, bool bipolar)
{
    auto* knob = own<juce::Slider>();
    setUpRotary(*knob);
    KnobStyle style;
    style.shape = shape;
    style.accent = accent;
    style.bipolar = bipolar;
    style.sprite = spriteKnobs;
    float h = shape == KnobShape::amp ? 1.08f * r : r + 10.0f;
    if (spriteKnobs)
        h = std::max(1.72f * r, h);
    const int x = juce::roundToInt(c.x - h), y = juce::roundToInt(c.y - h), side = juce::roundToInt(2.0f * h);
    setKnobStyle(*knob, style);
    knob->setBounds(x, y, side, side);
    // Keeps the fraction lost when the bounds were rounded: with c.x = 100.5 and h = 51.6, x is 49
    // and the centre inside the knob is 51.5. The style is stored again because the first copy
    // lacks centre and skirt.
    style.centre = juce::Point<double>(double(c.x) - x, double(c.y) - y);
    style.skirt = double(r);
    setKnobStyle(*knob, style);
    addAndMakeVisible(knob);
    bindSlider(*knob, pid);
    return knob;
}

// Takes its bounds as given, so spriteKnobs has no influence here.
juce::Slider* PageBase::addPlainKnob(const juce::String& pid, juce::Rectangle<int> bounds, bool bipolar)
{
    auto* knob = own<juce::Slider>();
    setUpRotary(*knob);
    editKnobStyle(*knob, [bipolar](KnobStyle& style) { style.bipolar = bipolar; });
    knob->setBounds(bounds);
    addAndMakeVisible(knob);
    bindSlider(*knob, pid);
    return knob;
}

void PageBase::bindSlider(juce::Slider& slider, const juce::String& pid)
{
    slider.setPopupDisplayEnabled(true, true, this, popupHoverMs);
    if (auto* parameter = model.parameters.getParameter(pid))
    {
        // The attachment comes first because it sets the slider's range, value and text
        // conversions, replacing conversions installed earlier.
        sliderAttachments.add(new juce::SliderParameterAttachment(*parameter, slider));
        ui::keepValueOnTextWithoutNumber(slider);
        // The default is stored normalised, but the slider works in plain units: on a linear range
        // of 0 to 10, a default of 0.5 becomes 5.
        slider.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
        slider.setTooltip(parameter->getName(tooltipNameLength));
    }
    // Set even when the ID has no parameter; such a slider stays usable but unattached.
    slider.getProperties().set("pid", pid);
    hookLink(slider, pid);
}

// Takes ownership of the raw pointer through widgets, so the caller must not add the button there
// itself or delete it.
juce::Button& PageBase::addToggle(const juce::String& pid, juce::Button* button)
{
    button->setClickingTogglesState(true);
    button->getProperties().set("pid", pid);
    widgets.add(button);
    addAndMakeVisible(button);
    if (auto* parameter = model.parameters.getParameter(pid))
        buttonAttachments.add(new juce::ButtonParameterAttachment(*parameter, *button));
    // JUCE notifies button listeners before onClick, so the attachment has already written the new
    // value when the link is told. Assigning another onClick to a pedal switch later removes this
    // report.
    if (isPedalParamId(pid))
        button->onClick = [this, pid] { model.midi().applyDualLink(pid, LinkPhase::valueChanged, false); };
    return *button;
}

juce::Button* PageBase::addToggle(std::unique_ptr<juce::Button> button, const juce::String& pid)
{
    return &addToggle(pid, button.release());
}

juce::Button* PageBase::addToggleButton(const juce::String& pid, const juce::String& text, juce::Rectangle<int> bounds)
{
    auto& b = addToggle(pid, new juce::ToggleButton(text));
    b.setBounds(bounds);
    return &b;
}

// Creates a combo when none is passed and otherwise takes ownership of the given one. Items come
// from the parameter when it is a choice parameter; for other kinds the combo keeps what it
// already holds.
juce::ComboBox* PageBase::addChoiceCombo(const juce::String& pid, juce::Rectangle<int> bounds, juce::ComboBox* combo)
{
    if (combo == nullptr)
        combo = new juce::ComboBox(juce::String());
    widgets.add(combo);
    auto* parameter = model.parameters.getParameter(pid);
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
        for (int i = 0; i < choice->choices.size(); ++i)
            combo->addItem(choice->choices[i], i + 1);
    combo->setBounds(bounds);
    combo->getProperties().set("comboPid", pid);
    addAndMakeVisible(combo);
    // Attached after the items are in, because the attachment at once selects the entry that
    // matches the current value.
    if (parameter != nullptr)
        comboAttachments.add(new juce::ComboBoxParameterAttachment(*parameter, *combo));
    return combo;
}

juce::TextButton* PageBase::addTextButton(const juce::String& text, juce::Rectangle<int> bounds,
                                          std::function<void()> onClick)
{
    auto* b = own<juce::TextButton>(text);
    b->setButtonText(text);
    b->setBounds(bounds);
    b->onClick = std::move(onClick);
    addAndMakeVisible(b);
    return b;
}

juce::TextButton* PageBase::addTextButton(const juce::String& text, juce::Rectangle<int> bounds,
                                          const juce::String& tooltip, std::function<void()> onClick)
{
    auto* b = addTextButton(text, bounds, std::move(onClick));
    b->setTooltip(tooltip);
    return b;
}

juce::TextButton* PageBase::addInvisibleButton(juce::Rectangle<int> bounds, std::function<void()> onClick,
                                               const juce::String& tooltip)
{
    auto* b = addTextButton({}, bounds, std::move(onClick));
    // The component itself stays visible, since JUCE sends no mouse events to a hidden one; the
    // property merely marks it.
    b->getProperties().set("invisible", true);
    b->setTooltip(tooltip);
    b->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    return b;
}

BatToggle* PageBase::addBatToggle(const juce::String& pid, juce::Rectangle<int> bounds, juce::Point<float> pivot,
                                  float handleScale, bool upState, const juce::String& tooltip)
{
    // Made with plain new rather than own(), because addToggle below puts it in widgets; listing
    // it twice would delete it twice.
    auto* toggle = new BatToggle(pivot, handleScale, upState);
    toggle->getProperties().set("invisible", true);
    toggle->getProperties().set("pid", pid);
    toggle->setBounds(bounds);
    if (tooltip.isNotEmpty())
        toggle->setTooltip(tooltip);
    else if (auto* parameter = model.parameters.getParameter(pid))
        toggle->setTooltip(parameter->getName(tooltipNameLength));
    addToggle(pid, toggle);
    return toggle;
}

PressButton* PageBase::addPressButton(juce::Rectangle<int> bounds, std::function<void()> onClick,
                                      std::function<bool()> isLit, const juce::String& tooltip, float cornerRadius)
{
    auto* b = own<PressButton>(std::move(isLit), cornerRadius);
    b->setBounds(bounds);
    b->onClick = std::move(onClick);
    b->setTooltip(tooltip);
    addAndMakeVisible(b);
    return b;
}

PressButton* PageBase::addPressToggle(const juce::String& pid, juce::Rectangle<int> bounds, const juce::String& tooltip,
                                      float cornerRadius)
{
    auto* b = new PressButton(std::function<bool()>(), cornerRadius);
    // The lambda needs the button's address, so it is assigned after construction. The button
    // holds the lambda, so the captured pointer is valid as long as the lambda exists.
    b->isLit = [b] { return b->getToggleState(); };
    b->setBounds(bounds);
    b->setTooltip(tooltip);
    addToggle(pid, b);
    return b;
}

juce::Label* PageBase::addLabel(juce::Rectangle<int> bounds, const juce::String& text, float height, float kerning,
                                juce::Colour colour, juce::Justification justification)
{
    auto* label = own<juce::Label>(juce::String(), text);
    label->setBounds(bounds);
    label->setFont(juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning));
    label->setColour(juce::Label::textColourId, colour);
    label->setJustificationType(justification);
    // Removes the label's default inner margin so the text uses the full bounds.
    label->setBorderSize({ 0, 0, 0, 0 });
    label->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
    return label;
}

void PageBase::ClickArea::mouseUp(const juce::MouseEvent& e)
{
    if (onClick && !e.mouseWasDraggedSinceMouseDown())
        onClick(*this);
}

// Returning false for a let-through point makes JUCE offer the click to the component beneath.
// Without a letsThrough function the normal hit test decides.
bool PageBase::ClickArea::hitTest(int x, int y)
{
    return !(letsThrough && letsThrough({ x, y })) && juce::Component::hitTest(x, y);
}

PageBase::ClickArea* PageBase::addClickArea(juce::Rectangle<int> bounds, std::function<void(juce::Component&)> onClick,
                                            const juce::String& tooltip)
{
    auto* area = own<ClickArea>();
    area->onClick = std::move(onClick);
    area->setTooltip(tooltip);
    area->setBounds(bounds);
    area->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    area->setInterceptsMouseClicks(true, false);
    addAndMakeVisible(area);
    return area;
}

void PageBase::setParam(const juce::String& pid, float value)
{
    auto* parameter = model.parameters.getParameter(pid);
    if (parameter == nullptr)
        return;
    // The single write is bracketed as a complete gesture so a host can record it. The link is
    // told afterwards, when the parameter already has its new value.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
    model.midi().applyDualLink(pid, LinkPhase::valueChanged, false);
}

float PageBase::paramValue(const juce::String& pid) const { return getParamValue(model, pid); }

//==============================================================================
void drawReadableText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float h, juce::Colour c,
                      juce::Justification justification, int styleFlags)
{
    const float s = currentPaintScale();
    constexpr int readableMaxChars = 28;
    constexpr float minScreenPx = 11.0f;
    // Near full size, at extremely small scales, or for text longer than 28 characters, the label
    // is drawn plainly in its own area.
    if (s > 0.05f && s < 0.95f && text.isNotEmpty() && text.length() <= readableMaxChars)
    {
        // With s = 0.5, h = 12 and an area of 100 x 16, H becomes 22, which is 11 pixels on
        // screen; the box grows to 28.6 high and, at the 1.6 limit, 160 wide. Text already large
        // enough keeps its height.
        const float H = std::max(minScreenPx / s, h);
        const float boxH = std::max(1.3f * H, float(area.getHeight()));
        const float boxW = std::min(1.6f, H / h) * float(area.getWidth());
        // A centred box grows equally to both sides; left or right justified ones keep that edge
        // fixed, so columns of labels stay aligned.
        float bx = float(area.getX()) + (float(area.getWidth()) - boxW) / 2.0f;
        if (justification.testFlags(juce::Justification::left))
            bx = float(area.getX());
        else if (justification.testFlags(juce::Justification::right))
            bx = float(area.getRight()) - boxW;
        const float by = float(area.getY()) + (float(area.getHeight()) - boxH) / 2.0f;
        // The backdrop wraps the text, not its box: a short line centred in a page-wide box
        // would otherwise lay a dark bar across the whole face and past the page's edges.
        const juce::Font font(H, styleFlags);
        const float tw = std::min(boxW, font.getStringWidthFloat(text));
        float tx = bx + (boxW - tw) / 2.0f;
        if (justification.testFlags(juce::Justification::left))
            tx = bx;
        else if (justification.testFlags(juce::Justification::right))
            tx = bx + boxW - tw;
        g.setColour(juce::Colours::black.withAlpha(c.getFloatAlpha() * 0.6f));
        g.fillRoundedRectangle(tx - 0.2f * H, by, std::max(tw + 0.4f * H, 0.0f), std::max(boxH, 0.0f), 0.28f * H);
        // a quarter of the way towards white
        auto lift = [](juce::uint8 v) { return juce::uint8(int(255.0 - (255.0 - v) * 0.7407407)); };
        // A channel of 100 becomes 140 and 255 stays 255; alpha is kept, so a faded label fades
        // together with its backdrop.
        g.setColour(juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()), c.getAlpha()));
        g.setFont(font);
        drawFittedTextUniform(
            g, text, { juce::roundToInt(bx), juce::roundToInt(by), juce::roundToInt(boxW), juce::roundToInt(boxH) },
            justification, 1);
        return;
    }
    g.setColour(c);
    g.setFont(juce::Font(h, styleFlags));
    drawFittedTextUniform(g, text, area, justification, 1);
}

namespace
{
// The plate picture's corners are 48 px; its screws sit at their centres, 14 px across.
float plateCorner(juce::Rectangle<float> area) { return std::min(0.3f * area.getHeight(), 22.0f); }
} // namespace

// Uses the same corner size as drawPlate, so the squares follow the picture. For a height of 60
// the corner is 18 and each screw square 5.25; from about 73.3 upwards the corner stays at 22. The
// order is top left, top right, bottom left, bottom right.
std::array<juce::Rectangle<float>, 4> plateScrews(juce::Rectangle<float> area)
{
    const float c = plateCorner(area), side = c * 14.0f / 48.0f;
    const float l = area.getX() + c / 2.0f, r = area.getRight() - c / 2.0f;
    const float t = area.getY() + c / 2.0f, b = area.getBottom() - c / 2.0f;
    const auto at = [side](float x, float y) { return juce::Rectangle<float>(side, side).withCentre({ x, y }); };
    return { at(l, t), at(r, t), at(l, b), at(r, b) };
}

void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffsetY)
{
    drawNineSlice(g, getAssetImage("plate"), area, 48, plateCorner(area));
    if (title.isEmpty())
        return;
    // The title is inset by 30 at both sides and is at most 14 high; a plate 28 high leaves 10.
    // The lower limits of 0 stop a tiny plate from giving a negative size.
    const juce::Rectangle<float> box(area.getX() + 30.0f, area.getY() + 9.0f + titleOffsetY,
                                     std::max(area.getWidth() - 60.0f, 0.0f),
                                     std::min(std::max(area.getHeight() - 18.0f, 0.0f), 14.0f));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x99)));
    // The dark copy goes first and one unit lower, so the light text drawn over it leaves a thin
    // shadow that looks engraved.
    g.drawText(title, box.translated(0.0f, 1.0f), juce::Justification::centredLeft, true);
    g.setColour(Palette::text.withAlpha(juce::uint8(0xd1)));
    g.drawText(title, box, juce::Justification::centredLeft, true);
}

void drawLed(juce::Graphics& g, const char* name, juce::Point<float> centre, float side)
{
    const auto& image = getAssetImage(name);
    // A picture that is not available draws nothing.
    if (!image.isValid())
        return;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(image, juce::Rectangle<float>(side, side).withCentre(centre), juce::RectanglePlacement::stretchToFit);
}

void drawImageHiRes(juce::Graphics& g, const juce::Image& normal, const juce::Image& doubleResolution,
                    juce::Rectangle<float> destination)
{
    // The small margin above 1 keeps rounding noise in the scale from switching to the larger
    // picture. If that picture is missing on a dense display, the normal one is stretched instead.
    const float k = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& image = k > 1.01f && doubleResolution.isValid() ? doubleResolution : normal;
    if (!image.isValid())
        return;
    // Keeps the changed resampling quality from affecting what the caller draws next.
    juce::Graphics::ScopedSaveState save(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(image, destination, juce::RectanglePlacement::stretchToFit);
}

PlaceholderPage::PlaceholderPage(EditorModel& p, EditorServices& s, const juce::String& t) : PageBase(p, s), title(t)
{
    setName(t);
}

// Replaces the base paint completely, so this page does not enter the tall-layout painting.
void PlaceholderPage::paint(juce::Graphics& g) { g.fillAll(pageColour()); }

} // namespace virn::ui
