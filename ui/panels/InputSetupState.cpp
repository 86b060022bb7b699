#include "ui/panels/InputSetupState.h"

#include "processor/VirnProcessor.h"

namespace virn::ui
{

int getInterfaceMode(VirnProcessor& p) { return int(p.parameters.state.getProperty("ifMode", 0)); }
bool isCalibrationSet(VirnProcessor& p) { return bool(p.parameters.state.getProperty("calSet", false)); }
bool isCalibrationPrompted(VirnProcessor& p) { return bool(p.parameters.state.getProperty("calPrompted", false)); }
void setCalibrationPrompted(VirnProcessor& p) { p.parameters.state.setProperty("calPrompted", true, nullptr); }

} // namespace virn::ui
