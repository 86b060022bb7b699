#include "storage/ContentFolders.h"

#include "storage/FactoryContentStore.h"

namespace virn
{

juce::File getFactoryContentDir(Library::Kind kind)
{
    const bool irs = kind == Library::Kind::irs;
    const auto common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                            .getChildFile("VIRN")
                            .getChildFile(irs ? "IRs" : "Captures");
    if (common.isDirectory())
        return common;
    const auto env = juce::SystemStats::getEnvironmentVariable("VIRN_CONTENT_DIR", {});
    if (env.isNotEmpty() && juce::File::isAbsolutePath(env))
        return juce::File(env).getChildFile(irs ? "irs" : "captures");
    return common;
}

juce::File resolveFactoryContent(Library::Kind kind, const juce::String& relativePath)
{
    const auto installed = getFactoryContentDir(kind).getChildFile(relativePath);
    if (installed.existsAsFile())
        return installed;
    // The content the program carries itself, when it holds this file.
    const auto second = embeddedFactoryContentRoot();
    if (second.isDirectory())
    {
        const auto folder = second.getChildFile(kind == Library::Kind::irs ? "irs" : "captures");
        const auto carried = folder.getChildFile(relativePath);
        if (carried.existsAsFile() && carried.isAChildOf(folder))
            return carried;
    }
    return installed;
}

} // namespace virn
