#pragma once

// Reads what an X display shows, for tests that look at real windows: the top-level windows by
// name, and the screen (or a window's area) as an image written to a PNG file.
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace virn::test
{

// A host's X error handler: Xlib's default one ends the process on any error, and a plug-in's
// window code may ask for window-manager atoms that a bare Xvfb does not have.
inline void ignoreXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

class X11Screen
{
public:
    // A window listed by the root may be gone by the time it is asked about (the program opens
    // and closes its own): such a request fails, rather than ending the test process.
    explicit X11Screen(const juce::String& displayName) : display(XOpenDisplay(displayName.toRawUTF8()))
    {
        ignoreXErrors();
    }
    ~X11Screen()
    {
        if (display == nullptr)
            return;
        if (leftButtonHeld)
            setLeftButton(false); // a test that stops mid-press leaves no button held for the next
        XCloseDisplay(display);
    }

    bool ok() const { return display != nullptr; }

    // Puts the display's real pointer in the screen's far corner, clear of any window at the
    // origin, so that no window is mapped or resized under it (which would send crossing events).
    void parkPointer()
    {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, 0) - 1,
                     DisplayHeight(display, 0) - 1);
        XSync(display, False);
    }

    // The display's own pointer moved to a point of the screen, and its left button pressed or
    // let go where it stands, as a hand on a mouse does: every event a window then hears, the
    // crossings and motions the move makes included, carries the button's real state.
    void movePointer(juce::Point<int> screen)
    {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, screen.x, screen.y);
        XSync(display, False);
    }
    void setLeftButton(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        leftButtonHeld = down;
    }

    // The area, in screen pixels, of the largest viewable top-level window at least the given
    // size; empty when there is none. (Xvfb runs no window manager, so the program's windows
    // are the root's own children.)
    juce::Rectangle<int> findLargestWindow(int minWidth, int minHeight)
    {
        juce::Rectangle<int> found;
        const Window root = DefaultRootWindow(display);
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootOut, &parent, &children, &count) == 0)
            return found;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
                || attributes.width < minWidth || attributes.height < minHeight
                || attributes.width * attributes.height <= found.getWidth() * found.getHeight())
                continue;
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
            found = { x, y, attributes.width, attributes.height };
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // The area of the first viewable top-level window whose name contains the text.
    juce::Rectangle<int> findWindow(const juce::String& nameContains)
    {
        juce::Rectangle<int> found;
        const Window root = DefaultRootWindow(display);
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootOut, &parent, &children, &count) == 0)
            return found;
        for (unsigned int i = 0; i < count && found.isEmpty(); ++i)
        {
            char* name = nullptr;
            XWindowAttributes attributes {};
            if (XFetchName(display, children[i], &name) != 0 && name != nullptr)
            {
                if (juce::String(name).contains(nameContains) && XGetWindowAttributes(display, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                {
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &child);
                    found = { x, y, attributes.width, attributes.height };
                }
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    juce::Image capture(juce::Rectangle<int> area)
    {
        XImage* shot = XGetImage(display, DefaultRootWindow(display), area.getX(), area.getY(),
                                 unsigned(area.getWidth()), unsigned(area.getHeight()), AllPlanes, ZPixmap);
        if (shot == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel(shot, x, y);
                image.setPixelAt(x, y,
                                 juce::Colour(juce::uint8((pixel >> 16) & 0xff), juce::uint8((pixel >> 8) & 0xff),
                                              juce::uint8(pixel & 0xff)));
            }
        XDestroyImage(shot);
        return image;
    }

    Display* display;
    bool leftButtonHeld = false;
};

inline bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

} // namespace virn::test
