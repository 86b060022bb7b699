#pragma once

// What the page tests share: editor services that record what a page asks (answered later by
// the test, or at once as told), a user data folder of the test's own, and a wait that keeps the
// message loop turning (the pages' workers answer through it).
#include "support/MessageLoop.h"
#include "ui/editor/EditorServices.h"
#include "ui/look/VirnLookAndFeel.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <functional>

namespace virn::test
{

// Records what a page asks of the editor; the dialogs' answers come later, from the test, as
// the real dialogs' would.
struct RecordingServices : ui::EditorServices
{
    void chooseFile(const juce::String& title, const juce::String& patterns,
                    std::function<void(const juce::File&)> onChosen) override
    {
        chooserTitle = title;
        chooserPatterns = patterns;
        chosen = std::move(onChosen);
    }
    void showStatus(const juce::String& text) override { statuses.add(text); }
    void askText(const juce::String& title, const juce::String& prompt, const juce::String& initial,
                 const juce::String& button, std::function<void(const juce::String&)> onOk) override
    {
        asked.add(title + "|" + prompt + "|" + initial + "|" + button);
        pendingText = std::move(onOk);
    }
    void confirm(const juce::String& title, const juce::String& message, const juce::String& button,
                 std::function<void()> onYes) override
    {
        confirmed.add(title + "|" + message + "|" + button);
        pendingYes = std::move(onYes);
    }
    bool loadRigForAmp(int) override { return false; }
    bool loadFactoryRigByName(const juce::String&) override { return false; }

    // Answers the open text dialog, or the open question.
    void answer(const juce::String& text)
    {
        auto ok = std::move(pendingText);
        pendingText = nullptr;
        if (ok)
            ok(text);
    }
    void yes()
    {
        auto y = std::move(pendingYes);
        pendingYes = nullptr;
        if (y)
            y();
    }

    juce::String lastStatus() const { return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1]; }

    juce::StringArray statuses, asked, confirmed;
    juce::String chooserTitle, chooserPatterns;
    std::function<void(const juce::File&)> chosen;
    std::function<void(const juce::String&)> pendingText;
    std::function<void()> pendingYes;
};

// Services that answer the page's dialogs at once, as the test told them to.
struct AnsweringServices : ui::EditorServices
{
    void chooseFile(const juce::String&, const juce::String&, std::function<void(const juce::File&)> onChosen) override
    {
        if (chosenFile != juce::File())
            onChosen(chosenFile);
    }
    void showStatus(const juce::String& text) override { statuses.add(text); }
    void askText(const juce::String& title, const juce::String&, const juce::String& initial, const juce::String&,
                 std::function<void(const juce::String&)> onOk) override
    {
        asked.add(title + "|" + initial);
        if (answerText.isNotEmpty())
            onOk(answerText);
    }
    void confirm(const juce::String& title, const juce::String& message, const juce::String&,
                 std::function<void()> onYes) override
    {
        confirmed.add(title + "|" + message);
        if (sayYes)
            onYes();
    }
    bool loadRigForAmp(int) override { return false; }
    bool loadFactoryRigByName(const juce::String&) override { return false; }

    juce::String lastStatus() const { return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1]; }

    juce::StringArray statuses, asked, confirmed;
    juce::String answerText;
    bool sayYes = true;
    juce::File chosenFile;
};

// VIRN_USER_DIR and HOME in a fresh temporary folder for the fixture's life; XDG_DATA_HOME is
// unset, so a rig a test deletes goes to the temporary home's Trash, never the desktop's.
struct TemporaryUserFolder
{
    TemporaryUserFolder()
    {
        root.createDirectory();
        keep("VIRN_USER_DIR", oldUser);
        keep("HOME", oldHome);
        keep("XDG_DATA_HOME", oldDataHome);
        unsetenv("XDG_DATA_HOME");
        setenv("VIRN_USER_DIR", root.getChildFile("user").getFullPathName().toRawUTF8(), 1);
        setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryUserFolder()
    {
        restore("VIRN_USER_DIR", oldUser);
        restore("HOME", oldHome);
        restore("XDG_DATA_HOME", oldDataHome);
        root.deleteRecursively();
    }
    static void keep(const char* name, juce::String& into)
    {
        if (const char* v = std::getenv(name))
            into = v;
        else
            into = juce::String();
    }
    static void restore(const char* name, const juce::String& value)
    {
        if (value.isEmpty())
            unsetenv(name);
        else
            setenv(name, value.toRawUTF8(), 1);
    }
    const juce::File root =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("virn-pages", "");
    juce::String oldUser, oldHome, oldDataHome;
};

// Writes a picture into the build folder for people to look at (a file of that name is
// replaced); false when it could not be written.
inline bool writeBuildPicture(const juce::Image& image, const juce::String& fileName)
{
    const auto file = juce::File(VIRN_BINARY_DIR).getChildFile(fileName);
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// The program's look, as the editor sets it, for the controls painted over a page.
struct ProgramLook
{
    ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~ProgramLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    ProgramLook(const ProgramLook&) = delete;
    ProgramLook& operator=(const ProgramLook&) = delete;
    ui::VirnLookAndFeel look;
};

// A page alone, painted as it stands (children included) at a scale.
inline juce::Image renderPage(juce::Component& page, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(float(page.getWidth()) * scale),
                      juce::roundToInt(float(page.getHeight()) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    page.paintEntireComponent(g, true);
    return image;
}

// How many pixels of a page's area (in page coordinates, painted at `scale`) pass the test.
inline int countPixels(const juce::Image& image, juce::Rectangle<float> area, float scale,
                       const std::function<bool(juce::Colour)>& test)
{
    const auto a = (area * scale).toNearestInt().getIntersection(image.getBounds());
    int n = 0;
    for (int y = a.getY(); y < a.getBottom(); ++y)
        for (int x = a.getX(); x < a.getRight(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}

} // namespace virn::test
