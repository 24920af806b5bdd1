#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers in exchange files. They are written and read as the C runtime would in the C locale, whichever locale the
// host program has set.
namespace AudioGraphSettings::Registry
{

// As "%li" and "%g". Six digits are fewer than a float holds, but they are what every existing file has.
std::string FormatNumber(std::int32_t number);
std::string FormatNumber(float number);

// As "%ld" and "%lf": blanks may lead, and anything may follow. An integer out of range is clamped.
// A bool is also "true" or "false" in any case. Each returns whether the text held a number.
bool ScanNumber(std::wstring_view text, std::int32_t& number);
bool ScanNumber(std::wstring_view text, float& number);
bool ScanNumber(std::wstring_view text, bool& truth);

} // namespace AudioGraphSettings::Registry
