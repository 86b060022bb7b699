#pragma once

// The C library's locale switched to one whose decimal mark is a comma, as a host that takes
// the player's language settings runs its plug-ins, for the guard's life. ./setup installs the
// locales, so a machine without them fails the test instead of passing it unseen.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace virn::test
{

class CommaLocale
{
public:
    CommaLocale()
    {
        if (const char* now = std::setlocale(LC_ALL, nullptr))
            previous = now;
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (std::setlocale(LC_ALL, name) != nullptr)
            {
                active = name;
                break;
            }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the comma locale is in force; a test asserts it before anything else.
    ::testing::AssertionResult inForce() const
    {
        if (active == nullptr)
            return ::testing::AssertionFailure() << "no de_DE or fr_FR locale installed (./setup installs locales-all)";
        if (std::localeconv()->decimal_point[0] != ',')
            return ::testing::AssertionFailure() << active << " has no comma as its decimal mark";
        return ::testing::AssertionSuccess();
    }

private:
    std::string previous = "C";
    const char* active = nullptr;
};

} // namespace virn::test
