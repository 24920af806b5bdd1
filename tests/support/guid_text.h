#pragma once

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>

namespace Testing
{

GUID NewGuid();

// Braced and in upper case, as the registry holds it.
std::wstring GuidText(const GUID& id);

// Accepts only what GuidText writes.
std::optional<GUID> ParseGuid(const std::wstring& text);

} // namespace Testing

// How GoogleTest shows a GUID.
void PrintTo(const GUID& id, std::ostream* stream);
