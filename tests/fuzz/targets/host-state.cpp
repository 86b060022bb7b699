// A host's stored state (a DAW project someone sends) restored into the plug-in as a host
// restores it: every parameter in range afterwards, and carried files recovered only into
// "Recovered Files", under the extensions the program loads.
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzProcessor.h"
#include "session/SessionFiles.h"

const char* const virnFuzzName = "host-state";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    auto& processor = virn::fuzz::sharedProcessor();
    const auto home = virn::fuzz::sandbox();
    const auto recovered = virn::recoveredFilesFolder();
    const auto before = virn::fuzz::snapshot(home);
    processor.setStateInformation(data, int(std::min<size_t>(size, 1u << 30)));
    virn::fuzz::requireWrittenOnlyIn(before, home, { recovered }, virn::fuzz::loadableExtensions());
    virn::fuzz::requireParametersInRange(processor, "after the restore");
    recovered.deleteRecursively();
}
