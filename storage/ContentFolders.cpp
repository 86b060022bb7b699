#include "storage/ContentFolders.h"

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
    return getFactoryContentDir(kind).getChildFile(relativePath);
}

} // namespace virn
