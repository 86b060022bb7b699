#pragma once
// Sample rates in messages: the standard stream's default format (six significant digits).

#include <sstream>
#include <string>

namespace nam
{
inline std::string sample_rate_text(double rate)
{
    std::ostringstream s;
    s << rate;
    return s.str();
}
} // namespace nam
