/*
 * Replaces outside names in credit text with neutral words. The rewrite list is built anew for
 * each text from the given names, then applied row by row, so each row sees what earlier rows left
 * and their order is part of the result.
 */
#include "storage/CreditText.h"

namespace virn
{

const CreditNames& shippedCreditNames()
{
    static const CreditNames names;
    return names;
}

std::vector<CreditRewrite> creditRewrites(const CreditNames& n)
{
    std::vector<CreditRewrite> rows;
    auto add = [&rows](bool needed, juce::String search, juce::String replacement, bool ignoreCase) {
        if (needed && search.isNotEmpty())
            rows.push_back({ std::move(search), std::move(replacement), ignoreCase });
    };
    // Both names are needed: with an empty maker the replacement would be just " 33".
    const bool band = n.band.isNotEmpty() && n.maker.isNotEmpty();
    const juce::String makerModel = n.maker + " 33";
    add(band, n.band + "-Style Amp", "Tight 8-String Amp", true);
    add(band, n.maker + " " + n.band, makerModel, true);
    // Must follow the row above: with maker "Foo" and band "Bar", "Foo Bar" becomes "Foo 33", but
    // this row first would give "Foo Foo 33".
    add(band, n.band, makerModel, true);
    add(n.brandInitials.isNotEmpty() && n.brandModel.isNotEmpty(), n.brandInitials + " Pedal",
        n.brandModel + "-Style Pedal", true);

    const bool author = n.authorFull.isNotEmpty();
    const juce::String& a = n.authorFull;
    add(author, a + " Library", "VIRN Library", false);
    add(author, " (" + a + ")", {}, false); // before the bare parentheses, so no space is left behind
    add(author, "(" + a + ")", {}, false);
    add(author, "Captured by " + a + " / VIRN", "Captured by VIRN", false);
    // Before the bare name, which would leave "Revised by VIRN".
    add(author, "Revised by " + a, "Revised for VIRN", false);
    add(author, a + " / VIRN", "VIRN", false);
    add(author, a + "'s", "VIRN's", false);
    add(n.authorFirst.isNotEmpty(), n.authorFirst + "'s", "VIRN's", false);
    add(author, a, "VIRN", false); // the bare name last: the longer forms above hold it
    return rows;
}

juce::String cleanCreditText(const juce::String& text, const CreditNames& names)
{
    juce::String out = text;
    for (const auto& row : creditRewrites(names))
        out = out.replace(row.search, row.replacement, row.ignoreCase);
    return out;
}

} // namespace virn
