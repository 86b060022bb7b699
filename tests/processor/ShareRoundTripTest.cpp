// A rig shared as a code and received on a computer that lacks the sender's own files: the
// receiver unpacks the files carried inside, loads the rig and plays what the sender played,
// chain B and the rig-level keys included.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "RigRoadSupport.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigEmbed.h"
#include "rig/ShareTree.h"
#include "storage/ContentFolders.h"
#include "storage/UserFolders.h"

#include <cmath>

namespace virn::test
{
namespace
{

share::FactoryDirs factoryDirs()
{
    return { getFactoryContentDir(Library::Kind::captures), getFactoryContentDir(Library::Kind::irs),
             builtinContentFolder() };
}

} // namespace

TEST(ShareRoundTrip, AReceivedCodePlaysAsTheOriginalOnceTheSendersFilesAreGone)
{
    ScratchUser user;
    const double rate = 48000.0;
    auto sender = makePrepared(rate, 256);
    ASSERT_EQ(sender->rigs().loadFactoryRig(findFactoryRigIndex("DUAL ZOZEROZOVO + DAZU")), "");
    ASSERT_NE(sender->getChainB(), nullptr);

    // The sender's own cab IRs and room, chain B sharing one of them.
    auto rig = sender->rigs().makeRigTree("Mine");
    auto files = rig.getChildWithName("FILES");
    const auto cab = user.wav("own/cab.wav", 900).getFullPathName();
    files.setProperty("ir0", cab, nullptr);
    files.setProperty("ir1", user.wav("own/cab2.wav", 300).getFullPathName(), nullptr);
    files.setProperty("spaceIr", user.wav("own/room.wav", 9600).getFullPathName(), nullptr);
    auto chainB = rig.getChildWithName("CHAIN_B").getChild(0);
    ASSERT_TRUE(chainB.isValid());
    chainB.getChildWithName("FILES").setProperty("ir0", cab, nullptr);
    juce::String problems;
    sender->rigs().applyUserRig(problems, rig);
    ASSERT_TRUE(waitForRigFiles(*sender));
    ASSERT_EQ(problems, "");
    ASSERT_EQ(sender->cabinets().cabIrPath(0, 0), cab);

    const auto sent = sender->rigs().makeRigTree("Mine");
    const auto code = share::encodeShareCode(share::makeShare(sent, share::appVersion, "Kim", factoryDirs()));
    const auto input = pluckedChord(rate);
    const auto original = playRig(sent, input, problems);
    ASSERT_GT(peakOf(original), 1.0e-3);
    ASSERT_EQ(largestDifference(playRig(sent, input, problems), original), 0.0) << "two players play alike";
    ASSERT_TRUE(user.root.getChildFile("own").deleteRecursively());

    // What a chat makes of the code: broken over lines, a full stop after it.
    const auto pasted = code.substring(0, 70) + "\r\n" + code.substring(70) + ".";
    const auto read = share::readPastedShare(pasted);
    ASSERT_EQ(read.error, "");
    auto received = share::rigFromShare(read.tree, factoryDirs());
    auto unpacked = received.createCopy();
    const auto folder = user.root.getChildFile("user/Rigs/Files/Mine");
    EXPECT_EQ(RigStore::extractEmbedded(unpacked, folder), 3) << "chain B's IR is carried once";
    EXPECT_EQ(unpacked.getChildWithName("CHAIN_B").getChild(0).getChildWithName("FILES")["ir0"].toString(),
              folder.getChildFile("cab.wav").getFullPathName());

    const auto played = playRig(unpacked, input, problems);
    EXPECT_EQ(problems, "");
    ASSERT_EQ(played.size(), 2u);
    EXPECT_LT(largestDifference(played, original), 1.0e-6 * peakOf(original));

    // The same rig without the files it carried plays otherwise: the comparison above sees them.
    received.removeChild(received.getChildWithName("EMBED"), nullptr);
    const auto withoutFiles = playRig(received, input, problems);
    EXPECT_TRUE(problems.contains("cab.wav")) << problems;
    ASSERT_EQ(withoutFiles.size(), 2u);
    EXPECT_GT(largestDifference(withoutFiles, original), 1.0e-2 * peakOf(original));
}

} // namespace virn::test
