#include "ui/panels/InputSetupState.h"

#include "processor/interfaces/EditorModel.h"

namespace virn::ui
{

// Read as the processor applies it: a restored session may hold any value, and below 1 is off.
int getInterfaceMode(EditorModel& p)
{
    const double mode = p.parameters.state.getProperty("ifMode", 0);
    if (!(mode >= 1.0))
        return 0;
    return mode >= 2.0 ? 2 : 1;
}
bool isCalibrationSet(EditorModel& p) { return bool(p.parameters.state.getProperty("calSet", false)); }
bool isCalibrationPrompted(EditorModel& p) { return bool(p.parameters.state.getProperty("calPrompted", false)); }
void setCalibrationPrompted(EditorModel& p) { p.parameters.state.setProperty("calPrompted", true, nullptr); }

} // namespace virn::ui
