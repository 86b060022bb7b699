#include "ui/panels/InputSetupState.h"

#include "processor/interfaces/EditorModel.h"

namespace virn::ui
{

int getInterfaceMode(EditorModel& p) { return int(p.parameters.state.getProperty("ifMode", 0)); }
bool isCalibrationSet(EditorModel& p) { return bool(p.parameters.state.getProperty("calSet", false)); }
bool isCalibrationPrompted(EditorModel& p) { return bool(p.parameters.state.getProperty("calPrompted", false)); }
void setCalibrationPrompted(EditorModel& p) { p.parameters.state.setProperty("calPrompted", true, nullptr); }

} // namespace virn::ui
