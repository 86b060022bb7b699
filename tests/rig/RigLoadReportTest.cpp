/*
 * Checks that missing files, failed files and notes become one message, a line per kind, with a
 * second chain's report folded in.
 */
#include "rig/RigLoadReport.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

TEST(RigLoadReport, OneLinePerKindAndChainBAsItsOwnEntries)
{
    RigLoadReport none;
    EXPECT_EQ(none.message(), "");

    RigLoadReport b;
    b.missing.addArray({ "b.wav", "c.wav" });
    b.failed.add("x.nam (Not a capture file)");
    b.notes.add("Not a VIRN rig file");

    RigLoadReport a;
    a.missing.add("a.wav");
    // The "(B)" mark stands once before chain B's part of a line, not before each file.
    a.addChainB(b);
    EXPECT_EQ(a.message(), "Rig loaded, but these files were not found: a.wav, (B) b.wav, c.wav\n"
                           "These files failed to load: (B) x.nam (Not a capture file)\n"
                           "(B) Not a VIRN rig file");

    // With nothing missing, the failure line takes over the "Rig loaded, but" opening.
    RigLoadReport onlyFailed;
    onlyFailed.failed.add("d.wav (too long)");
    EXPECT_EQ(onlyFailed.message(), "Rig loaded, but these files failed to load: d.wav (too long)");
}

} // namespace
} // namespace virn
