/*
 * Loads the stored properties into memory through a temporary framework reader and writes them
 * back as one XML document. A change marks the set as unwritten, raises a counter and, where
 * writing is allowed, restarts a timer; the timer and the destructor both end in save(). The
 * property set's own lock guards flag and counter.
 */
#include "storage/SettingsFile.h"

#include "storage/WholeFile.h"

namespace virn
{

namespace
{
constexpr int kSaveDelayMs = 3000;

juce::PropertiesFile::Options readOnlyOptions()
{
    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

SettingsFile::SettingsFile(const juce::File& f, bool write) : file(f), mayWrite(write)
{
    if (file.existsAsFile())
    {
        juce::PropertiesFile read(file, readOnlyOptions());
        addAllPropertiesFrom(read);
    }
    // Copying the values in runs propertyChanged(), so without this reset merely opening the file
    // would lead to a rewrite.
    stopTimer();
    needsWriting = false;
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock lock(getLock());
    return needsWriting;
}

// Restarts the countdown: changes at 0 s and 2 s give one write at about 5 s.
void SettingsFile::propertyChanged()
{
    const juce::ScopedLock lock(getLock());
    needsWriting = true;
    ++changes;
    if (mayWrite)
        startTimer(kSaveDelayMs);
}

void SettingsFile::timerCallback()
{
    // Fires once per burst; after a failed write the timer stays off until the next change.
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::saveIfNeeded() { return !needsToBeSaved() || save(); }

bool SettingsFile::save()
{
    juce::String text;
    juce::uint64 written = 0;
    {
        const juce::ScopedLock lock(getLock());
        if (!mayWrite || file == juce::File() || file.isDirectory() || !file.getParentDirectory().createDirectory())
            return false;
        // The same document the framework writes: a value that parses as XML is kept as an element.
        juce::XmlElement doc("PROPERTIES");
        const auto& values = getAllProperties();
        for (int i = 0; i < values.size(); ++i)
        {
            auto* e = doc.createNewChildElement("VALUE");
            e->setAttribute("name", values.getAllKeys()[i]);
            if (auto element = juce::parseXML(values.getAllValues()[i]))
                e->addChildElement(element.release());
            else
                e->setAttribute("val", values.getAllValues()[i]);
        }
        text = doc.toString();
        // Taken under the same lock as the text: if this is 5 and a change during the unlocked
        // write makes it 6, needsWriting stays true.
        written = changes;
    }
    if (!replaceFileWithText(file, text))
        return false;
    const juce::ScopedLock lock(getLock());
    // A value set while the file was written is written next time.
    needsWriting = changes != written;
    return true;
}

} // namespace virn
