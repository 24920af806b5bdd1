#pragma once

#include "foundation/error.h"

#include <string>

// The values that decide which profile governs a stream: the global profile while that is in use, and otherwise the
// profile of the stream's application.
namespace AudioGraphSettings::Registry
{

inline constexpr wchar_t kUseGlobalProfileValue[] = L"UseGlobalProfile"; // Under Applications.
inline constexpr wchar_t kGlobalProfileIdValue[] = L"GlobalProfileId";   // Under Applications.
inline constexpr wchar_t kProfileIdValue[] = L"ProfileId";               // Under an application's entry.
inline constexpr wchar_t kDefaultProfileIdValue[] = L"DefaultProfileId"; // Under Profiles.

// A value that is missing or no GUID gives the null GUID.
EErrorCode ReadDefaultProfileId(const std::wstring& productId, GUID& id);

// A value that is missing or empty, as after an installation, stands for the default profile.
EErrorCode ReadGlobalProfileId(const std::wstring& productId, HKEY applications, GUID& id);

} // namespace AudioGraphSettings::Registry
