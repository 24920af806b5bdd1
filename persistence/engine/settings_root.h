#pragma once

#include "foundation/error.h"
#include "foundation/handles.h"

#include <string>

// Everything lives below HKLM\Software\Corvane\CorvaneFXB\[product ID\]CorvaneSettings, which an installation provides.
namespace AudioGraphSettings::Registry
{

inline constexpr wchar_t kApplicationsKey[] = L"Applications";
inline constexpr wchar_t kGlobalControlKey[] = L"GlobalControl";
inline constexpr wchar_t kNotificationClientsKey[] = L"NotificationClients";
inline constexpr wchar_t kProfilesKey[] = L"Profiles";
inline constexpr wchar_t kStreamsKey[] = L"Streams";

// Below the key of a scope: its values, and those that a reset goes back to.
inline constexpr wchar_t kStoreKey[] = L"Store";
inline constexpr wchar_t kResetStoreKey[] = L"ResetStore";

// The subkey may lie several levels down, or be empty for the root itself. An empty product ID adds no level. One
// that is no key name, or a path of over 254 characters, is kErr_InvalidParameter.
EErrorCode OpenSettingsSubKey(const std::wstring& productId, const std::wstring& subKey, CRegistryKey& key);

// As OpenSettingsSubKey, with its records, for a key that is to be emptied or that a key is to be deleted from. A key
// opened by its path is whatever a link on the way led to when it was opened, so this goes down from the root by name,
// and opens each key below the root as itself: one that is a link is refused with kErr_CannotOpen, and nothing is
// emptied or deleted where it leads. The root, and the keys above it, are the installation's.
EErrorCode OpenSettingsSubKeyThatIsNoLink(const std::wstring& productId, const std::wstring& subKey, CRegistryKey& key);

// Records nothing: any failure leaves the key empty. For a key that only saves its users opening it themselves.
CRegistryKey OpenSettingsSubKeyQuietly(const std::wstring& productId, const std::wstring& subKey);

// The same for a lasting key that is to be made. It answers as CreateSubKey does.
EErrorCode CreateSettingsSubKey(const std::wstring& productId, const std::wstring& subKey, CRegistryKey& key);

} // namespace AudioGraphSettings::Registry
