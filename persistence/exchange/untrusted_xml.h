#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

namespace AudioGraphSettings::Registry
{

// Room for both of the largest arrays that a scope holds, in base64.
inline constexpr std::int64_t kMaxXmlSize = std::int64_t{16} << 20;

// Parses UTF-8 text from anybody, in bounded time, memory and stack. Returns false, with the document empty, for
// text that does not parse or that holds far more than any exchange file.
bool ParseUntrustedXml(const std::string& text, TiXmlDocument& document);

} // namespace AudioGraphSettings::Registry
