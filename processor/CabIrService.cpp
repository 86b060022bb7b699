// The cabinet IR service of the processor.
// STILL A STAND-IN: the default cab IRs are installed once the cabinet engine and its built-in
// IRs exist; until then the cabs keep their built-in (pass-through) state.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::loadDefaultCab(bool logIt)
{
    cabIrChanged.store(true);
    if (logIt)
        logEvent("default cab loaded");
}

} // namespace virn
