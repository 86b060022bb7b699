#pragma once

// Finding the components a window test acts on, as the player's eye would: only what is showing.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::test
{

// The first showing component below root that the predicate accepts, searched depth first.
inline juce::Component* findShowing(juce::Component& root, const std::function<bool(juce::Component&)>& accept)
{
    for (auto* child : root.getChildren())
        if (child->isShowing())
        {
            if (accept(*child))
                return child;
            if (auto* found = findShowing(*child, accept))
                return found;
        }
    return nullptr;
}

// The framework's pop-up menu window that is showing, if any (the newest, when several are).
inline juce::Component* shownMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

} // namespace virn::test
