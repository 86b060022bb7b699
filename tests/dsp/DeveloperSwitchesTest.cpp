/*
 * Every entry of the switch table is checked for consistency, then read back through environment
 * variables set for one scope at a time. Refused text must leave the default in force, and
 * accepted text must give its exact number. The test values are derived from each entry's kind,
 * range and default, so new entries are covered without further code. Entries with a reader of
 * their own take part only in the consistency check.
 */
#include "dsp/DeveloperSwitches.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

using virn::DeveloperSwitch;
using virn::kDeveloperSwitches;
using virn::SwitchKind;

namespace
{
// Sets (or, given nothing, unsets) a variable for one scope and puts back what was there before.
class ScopedVariable
{
public:
    // An empty string sets the variable to nothing, which is a different case from unsetting it
    // with nullopt.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name(name)
    {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv or unsetenv.
        if (const char* old = std::getenv(name))
            saved = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the names used here come from
    // the switch table.
    const char* name;
    std::optional<std::string> saved;
};

std::string text(double v)
{
    char buffer[64];
    // 17 significant digits bring any finite double back exactly, which lets the tests compare
    // with EXPECT_EQ. snprintf writes the decimal mark of the current C locale.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Values each switch must refuse: malformed, not finite, and just outside its range.
std::vector<std::string> refusedValues(const DeveloperSwitch& s)
{
    std::vector<std::string> values { "", "abc", "nan", "inf", "-inf", "1x", "1 2" };
    if (s.kind == SwitchKind::onOff)
    {
        // On/off switches are stricter than numbers: blanks around the digit and a leading zero
        // are refused too.
        for (const char* v : { "2", "-1", "yes", "on", " 1", "1 ", "01" })
            values.push_back(v);
        return values;
    }
    // With aboveLow the lower bound itself is outside the range, so it is refused; otherwise the
    // first bad value tried is one below it.
    values.push_back(text(s.aboveLow ? s.low : s.low - 1.0));
    values.push_back(text(s.low - 1e6));
    // An infinite upper bound has no value above it to refuse.
    if (std::isfinite(s.high))
    {
        values.push_back(text(s.high + 1.0));
        values.push_back(text(s.high * 2.0 + 1e6));
    }
    return values;
}

// A value other than the default that the switch must accept, written as a person might.
std::pair<std::string, double> acceptedValue(const DeveloperSwitch& s)
{
    if (s.kind == SwitchKind::onOff)
        return { s.defaultValue != 0.0 ? "0" : "1", s.defaultValue != 0.0 ? 0.0 : 1.0 };
    const double top = std::isfinite(s.high) ? s.high : s.low + 1000.0;
    // If the default already sits at the top, a point a quarter of the way up is used: a range of
    // 0 to 8 with default 8 gives 2. That also stays clear of an excluded lower bound.
    const double v = s.defaultValue == top ? s.low + (top - s.low) / 4.0 : top;
    // Numbers must be accepted with blanks on both sides.
    std::string padded = " ";
    padded += text(v);
    padded += " ";
    return { padded, v };
}

bool readByTheTable(const DeveloperSwitch& s) { return s.readIn == nullptr; }

TEST(DeveloperSwitches, TableIsWellFormed)
{
    std::set<std::string> names;
    for (const auto& s : kDeveloperSwitches)
    {
        const std::string name = s.name;
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(name.rfind("VIRN_", 0), 0u) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
        EXPECT_NE(std::string(s.meaning), "") << name;
        EXPECT_LE(s.low, s.high) << name;
        EXPECT_TRUE(s.aboveLow ? s.defaultValue > s.low : s.defaultValue >= s.low) << name;
        EXPECT_LE(s.defaultValue, s.high) << name;
        if (s.kind == SwitchKind::onOff)
        {
            EXPECT_EQ(s.low, 0.0) << name;
            EXPECT_EQ(s.high, 1.0) << name;
            EXPECT_TRUE(s.defaultValue == 0.0 || s.defaultValue == 1.0) << name;
        }
    }
}

TEST(DeveloperSwitches, UnsetOrRefusedValuesKeepTheDefault)
{
    for (const auto& s : kDeveloperSwitches)
    {
        if (!readByTheTable(s))
            continue; // read by its own code, by its own rule (see its entry)
        {
            ScopedVariable unset(s.name, std::nullopt);
            EXPECT_EQ(virn::switchNumber(s.id), s.defaultValue) << s.name << " unset";
        }
        for (const auto& value : refusedValues(s))
        {
            ScopedVariable set(s.name, value);
            EXPECT_EQ(virn::switchNumber(s.id), s.defaultValue) << s.name << "=\"" << value << "\"";
            EXPECT_EQ(virn::switchOn(s.id), s.defaultValue != 0.0) << s.name << "=\"" << value << "\"";
        }
    }
}

TEST(DeveloperSwitches, AcceptedValuesAreRead)
{
    for (const auto& s : kDeveloperSwitches)
    {
        if (!readByTheTable(s))
            continue;
        const auto [value, expected] = acceptedValue(s);
        // If the expected value were the default, a refused value would look the same as an
        // accepted one.
        ASSERT_NE(expected, s.defaultValue) << s.name;
        ScopedVariable set(s.name, value);
        EXPECT_EQ(virn::switchNumber(s.id), expected) << s.name << "=\"" << value << "\"";
        if (s.kind == SwitchKind::number && !s.aboveLow)
        {
            // This inner scope overrides the padded value and hands it back before the outer one
            // restores the original.
            ScopedVariable atLow(s.name, text(s.low));
            EXPECT_EQ(virn::switchNumber(s.id), s.low) << s.name << " at the bottom of its range";
        }
    }
}

// A fraction written with a full stop, read in a process whose C library locale has a comma as
// its decimal mark (a host running in the developer's language).
TEST(DeveloperSwitches, AFractionIsReadUnderACommaLocale)
{
    // The strings are made before the comma locale takes effect, since text would otherwise write
    // a comma itself.
    std::vector<std::pair<const DeveloperSwitch*, std::pair<std::string, double>>> fractions;
    for (const auto& s : kDeveloperSwitches)
        if (readByTheTable(s) && s.kind == SwitchKind::number)
        {
            const double up = s.defaultValue + 0.25;
            // The quarter goes downwards where the range ends: a default of 1 with a top of 1
            // gives 0.75.
            const double v = up <= s.high ? up : s.defaultValue - 0.25;
            fractions.push_back({ &s, { text(v), v } });
        }
    ASSERT_FALSE(fractions.empty());
    virn::test::CommaLocale comma;
    // Without a comma locale in force the loop below would prove nothing.
    ASSERT_TRUE(comma.inForce());
    for (const auto& [s, value] : fractions)
    {
        ScopedVariable set(s->name, value.first);
        EXPECT_EQ(virn::switchNumber(s->id), value.second) << s->name << "=\"" << value.first << "\"";
    }
}

} // namespace
