#pragma once

// Headless pictures of a panel: painted into an image at a scale, probed, and written into the
// build folder for people to look at.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace virn::test
{

inline juce::Image paintAt(juce::Component& c, float scale)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, scale);
}

// The pixel at a point of the component's own coordinates in an image painted at `scale`.
inline juce::Colour pixelAt(const juce::Image& image, float scale, float x, float y)
{
    return image.getPixelAt(int(x * scale), int(y * scale));
}

// Whether painting the component at `scale` ends normally, tried in a child process so that a
// crash in the framework's drawing fails the test instead of ending the whole run. A child forked
// while another of the process's threads held the allocator's lock waits for it for ever (the
// sanitizers' allocator showed it): a child that has not ended within 30 s is killed and the
// paint tried again in a new one.
inline bool paintsWithoutCrashing(juce::Component& c, float scale)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0)
            _exit(paintAt(c, scale).isValid() ? 0 : 1);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0)
            return false;
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    return false;
}

inline void writeShot(const juce::Image& image, const char* fileName)
{
    const auto file = juce::File(VIRN_BINARY_DIR).getChildFile("screenshots").getChildFile(fileName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.writeImageToStream(image, out));
}

inline bool isGreenish(juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 120 && c.getBlue() < 160; }
inline bool isOrangeish(juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 80 && c.getBlue() < 80; }

} // namespace virn::test
