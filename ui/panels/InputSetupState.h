#pragma once

namespace virn
{
class VirnProcessor;
}

namespace virn::ui
{

// The input set-up flags on the processor's state tree, each with its default when missing.
int getInterfaceMode(VirnProcessor& p);       // "ifMode": 0 default, 1 picked, 2 measured
bool isCalibrationSet(VirnProcessor& p);      // "calSet"
bool isCalibrationPrompted(VirnProcessor& p); // "calPrompted"
void setCalibrationPrompted(VirnProcessor& p);

} // namespace virn::ui
