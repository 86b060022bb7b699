#pragma once

namespace virn
{
class EditorModel;
}

namespace virn::ui
{

// The input set-up flags on the processor's state tree, each with its default when missing.
int getInterfaceMode(EditorModel& p);       // "ifMode": 0 default, 1 picked, 2 measured
bool isCalibrationSet(EditorModel& p);      // "calSet"
bool isCalibrationPrompted(EditorModel& p); // "calPrompted"
void setCalibrationPrompted(EditorModel& p);

} // namespace virn::ui
