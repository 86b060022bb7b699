#pragma once

// A whole editor in a real window on the test's Xvfb, showing one page, with what every window
// test needs beside the pointer itself: the host's side of a parameter and a picture of the
// window for people to look at. Only the app tests, which know the build folder, include it.
#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "ui/editor/VirnEditor.h"

#include <gtest/gtest.h>

#include <limits>

// Xlib's macros last: they would clash with the names above.
#include "support/TestWindow.h"
#undef KeyPress

namespace virn::test
{

// A parameter of a processor set to a plain value the way a page or the host sets it, and read.
inline void setPlain(VirnProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
inline float plain(VirnProcessor& p, const char* id)
{
    auto* raw = p.parameters.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : std::numeric_limits<float>::quiet_NaN();
}

// The component as it is drawn now, written as screenshots/<name>.png in the build folder.
inline void saveScreenshot(juce::Component& c, const juce::String& name)
{
    const auto shot = juce::File(VIRN_BINARY_DIR).getChildFile("screenshots").getChildFile(name + ".png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    juce::FileOutputStream out(shot);
    juce::PNGImageFormat().writeImageToStream(c.createComponentSnapshot(c.getLocalBounds()), out);
}

struct EditorWindow
{
    // Prepared first at `sampleRate` when it is given, as a host that plays before it opens the
    // editor does.
    explicit EditorWindow(ui::Page shown, double sampleRate = 0.0)
    {
        if (sampleRate > 0.0)
            processor.prepareToPlay(sampleRate, 256);
        showInTestWindow(editor);
        editor.selectPage(shown);
        runLoopFor(150);
        shownPage = editor.pages[ui::pageIndex(shown)];
    }
    ~EditorWindow() { closeTestWindow(editor); }
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    juce::ComponentPeer& peer() { return *editor.getPeer(); }

    juce::RangedAudioParameter& param(const juce::String& id) { return *processor.parameters.getParameter(id); }
    float raw(const juce::String& id) { return param(id).convertFrom0to1(param(id).getValue()); }
    float normalised(const juce::String& id) { return param(id).getValue(); }
    // Set as the host's automation sets it, in one gesture.
    void setPlain(const juce::String& id, float value)
    {
        auto& p = param(id);
        p.beginChangeGesture();
        p.setValueNotifyingHost(p.convertTo0to1(value));
        p.endChangeGesture();
    }

    void screenshot(const juce::String& name) { saveScreenshot(editor, name); }

    VirnProcessor processor { false };
    VirnEditor editor { processor };
    juce::Component* shownPage = nullptr;
};

} // namespace virn::test
