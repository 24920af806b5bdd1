/*
 * Finds out which profile is the default one and which is the global one. The global lookup falls
 * back on the default lookup, so that its caller gets one identifier in either case.
 */
#include "persistence/scopes/profile_selection.h"

#include "foundation/guid.h"
#include "foundation/registry_helper.h"
#include "persistence/engine/settings_root.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{

EErrorCode ReadDefaultProfileId(const std::wstring& productId, GUID& id)
{
    CRegistryKey profiles;
    RETURN_IF_ERROR(OpenSettingsSubKey(productId, kProfilesKey, profiles));
    std::optional<GUID> stored;
    RETURN_IF_ERROR(TryGetGuidValue(profiles.Get(), kDefaultProfileIdValue, stored));
    id = stored.value_or(GUID{});
    return kErr_None;
}

EErrorCode ReadGlobalProfileId(const std::wstring& productId, HKEY applications, GUID& id)
{
    wchar_t text[kGuidValueSize];
    bool found = false;
    RETURN_IF_ERROR(TryGetStringValue(applications, kGlobalProfileIdValue, text, found));
    // Only missing or empty text falls back. Other text goes to StringToGuid, even if no profile
    // has that identifier.
    if (!found || text[0] == L'\0')
    {
        return ReadDefaultProfileId(productId, id);
    }
    id = Common::GUID::StringToGuid(text);
    return kErr_None;
}

} // namespace AudioGraphSettings::Registry
