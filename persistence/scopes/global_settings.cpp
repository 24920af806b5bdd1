/*
 * Manages the global settings: the store in use, the reset store that Reset restores from, and the
 * default profile. Open keeps handles to all of these for reading, resetting and exporting.
 * ImportGlobalSettings does not use those handles but opens its own, fills the stores from a file
 * and then changes the default profile. That change runs on through SetDefaultProfile,
 * RepointApplications and RepointApplication, so that application entries whose profile is gone
 * move to the new default.
 */
#include "persistence/scopes/global_settings.h"

#include "foundation/guid.h"
#include "foundation/log.h"
#include "foundation/registry_delete.h"
#include "foundation/subkey_listing.h"
#include "persistence/engine/settings_root.h"
#include "persistence/exchange/cvx_file_reader.h"
#include "persistence/exchange/cvx_file_writer.h"
#include "persistence/scopes/profile_selection.h"

using namespace Win32Helper::RegistryHelper;
using Common::GUID::GuidToString;

namespace AudioGraphSettings::Registry
{
namespace
{

constexpr wchar_t kCanBeResetValue[] = L"CanBeReset";

} // namespace

CGlobalSettings::CGlobalSettings(std::wstring productId)
    : CSourceSettings("AudioGraphSettings::Registry::CGlobalSettings", std::move(productId), kSetS_Global)
{
}

EErrorCode CGlobalSettings::Open()
{
    CRegistryKey globalControl;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), kGlobalControlKey, globalControl));
    CRegistryKey store;
    RETURN_IF_ERROR(OpenSubKey(globalControl.Get(), kStoreKey, store));
    CRegistryKey resetStore;
    // The reset store is optional. Only a missing one is created; if that fails, or it cannot be
    // opened for another reason, Open still succeeds and m_ResetStore stays closed.
    if (OpenSubKey(globalControl.Get(), kResetStoreKey, resetStore) == kErr_NotFound)
    {
        std::ignore = CreateSubKey(globalControl.Get(), kResetStoreKey, REG_OPTION_NON_VOLATILE, resetStore);
    }
    CRegistryKey profiles;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), kProfilesKey, profiles));

    // Only so that an installation without a default profile shows in the log.
    GUID defaultProfile = {};
    std::ignore = GetGuidValue(profiles.Get(), kDefaultProfileIdValue, defaultProfile);

    // Only now, when every required key is open, so that a failed Open keeps the earlier handles.
    // It is needed for the reset store above all: without a new one, the old one would otherwise
    // stay open.
    Close();
    m_Store.Open(GetProductId(), std::move(store));
    if (resetStore)
    {
        m_ResetStore.Open(GetProductId(), std::move(resetStore));
    }
    m_GlobalControl = std::move(globalControl);
    m_Profiles = std::move(profiles);
    return kErr_None;
}

void CGlobalSettings::Close()
{
    m_ResetStore.Close();
    m_Profiles.Reset();
    m_Store.Close();
    m_GlobalControl.Reset();
}

EErrorCode CGlobalSettings::CanBeReset(bool& allowed) const
{
    return GetOptionalFlag(m_GlobalControl.Get(), kCanBeResetValue, allowed);
}

EErrorCode CGlobalSettings::Reset()
{
    // CanBeReset, unlike GetVisibility of an application, does not set its result before it reads
    // the value, so it starts as false here.
    bool allowed = false;
    RETURN_IF_ERROR(CanBeReset(allowed));
    return ResetFrom(m_ResetStore, allowed);
}

EErrorCode CGlobalSettings::ExportGlobalSettings(const wchar_t* path) const
{
    CCvxFileWriter writer;
    writer.WriteSettingsElement(m_Store.GetKey(), kSetS_Global);
    GUID defaultProfile = {};
    // Nothing is written to the path until the end, so without a readable default profile
    // identifier there is no file.
    RETURN_IF_ERROR(GetGuidValue(m_Profiles.Get(), kDefaultProfileIdValue, defaultProfile));
    RETURN_IF_ERROR(writer.WriteDataElement(L"DefaultProfileID", GuidToString(defaultProfile)));
    return writer.WriteFile(path);
}

EErrorCode CGlobalSettings::ImportGlobalSettings(const wchar_t* path)
{
    CCvxFileReader reader;
    RETURN_IF_ERROR(reader.OpenFile(path));

    // A file with a bad identifier changes nothing. One without any still fills the stores, and then fails.
    std::wstring idText;
    GUID defaultProfile = {};
    const EErrorCode idFound = reader.ReadDataElement(idText);
    if (idFound == kErr_None)
    {
        RETURN_IF_ERROR(Common::GUID::StringToGuid(idText.c_str(), defaultProfile));
    }

    // The import empties both stores, and may delete a profile. Anybody may have put a link on the way to any of them
    // that leads to keys that are not ours, now or when this opened; so all are reached again before the first change.
    CRegistryKey globalControl;
    RETURN_IF_ERROR(OpenSettingsSubKeyThatIsNoLink(GetProductId(), kGlobalControlKey, globalControl));
    CRegistryKey store;
    RETURN_IF_ERROR(OpenSubKeyThatIsNoLink(globalControl.Get(), kStoreKey, store));
    CRegistryKey resetStore;
    RETURN_IF_ERROR(OpenSubKeyThatIsNoLink(globalControl.Get(), kResetStoreKey, resetStore));
    CRegistryKey profiles;
    RETURN_IF_ERROR(OpenSettingsSubKeyThatIsNoLink(GetProductId(), kProfilesKey, profiles));

    RETURN_IF_ERROR(SetDwValue(globalControl.Get(), kCanBeResetValue, 1));
    // Settings already in use survive an import. If the store holds three values, say, only the
    // reset store takes the file's settings, and they come into use with a later Reset; an empty
    // store is filled at once.
    DWORD storedValues = 0;
    RETURN_IF_ERROR(GetValuesCount(store.Get(), storedValues));
    if (storedValues == 0)
    {
        RETURN_IF_ERROR(reader.FillSettingsKey(store.Get(), kSetS_Global));
    }
    RETURN_IF_ERROR(reader.FillSettingsKey(resetStore.Get(), kSetS_Global));

    RETURN_IF_ERROR(idFound);
    return SetDefaultProfile(profiles.Get(), defaultProfile);
}

// Works on the key that it is handed, not on m_Profiles, because the import has checked that one
// for links. Once the identifier is written the result is kErr_None, whatever becomes of the
// clean-up after it.
EErrorCode CGlobalSettings::SetDefaultProfile(HKEY profiles, const GUID& id) const
{
    if (const EErrorCode code = SetStringValue(profiles, kDefaultProfileIdValue, id); code != kErr_None)
    {
        Common::Log::Debug(L"Failed to change the default profile ID.");
        return code;
    }

    // The profile of the null GUID stands in while there is no default. It goes, unless it has just become that.
    const std::wstring nullProfileName = GuidToString(GUID{});
    CRegistryKey nullProfile;
    const bool nullProfileFound =
        id != GUID{} && OpenSubKey(profiles, nullProfileName.c_str(), nullProfile) == kErr_None;
    if (nullProfileFound)
    {
        DeleteTree(profiles, nullProfileName.c_str());
    }
    // Must follow the deletion: RepointApplication recognises an entry that needs a new profile
    // mainly by its profile key being gone.
    std::ignore = RepointApplications(profiles, id, nullProfileFound);
    return kErr_None;
}

EErrorCode CGlobalSettings::RepointApplications(HKEY profiles, const GUID& newDefault, bool nullProfileFound) const
{
    CRegistryKey applications;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), kApplicationsKey, applications));
    std::vector<std::wstring> names;
    RETURN_IF_ERROR(ListSubKeys(applications.Get(), names));

    for (const std::wstring& name : names)
    {
        // Each entry stands alone. One that was removed after the listing, or that cannot be
        // changed, does not keep the rest from being repointed.
        if (CRegistryKey entry; OpenSubKey(applications.Get(), name.c_str(), entry) == kErr_None)
        {
            std::ignore = RepointApplication(profiles, newDefault, entry.Get(), nullProfileFound);
        }
    }
    return kErr_None;
}

EErrorCode CGlobalSettings::RepointApplication(HKEY profiles, const GUID& newDefault, HKEY entry,
                                               bool nullProfileFound) const
{
    GUID current = {};
    RETURN_IF_ERROR(GetGuidValue(entry, kProfileIdValue, current));

    CRegistryKey profile;
    const EErrorCode opened = OpenSubKey(profiles, GuidToString(current).c_str(), profile);
    // DeleteTree may have failed, which leaves the null profile to be found. An entry on the null
    // GUID is then repointed just as if the key were gone. If the null GUID is itself the new
    // default, nullProfileFound is false and the entry stays.
    const bool survivedDeletion = opened == kErr_None && nullProfileFound && current == GUID{};
    // An entry on a profile that still exists keeps it, and kErr_None is returned. After any error
    // but kErr_NotFound the profile may well exist, so the entry is left alone and the error
    // returned.
    return opened == kErr_NotFound || survivedDeletion ? SetStringValue(entry, kProfileIdValue, newDefault) : opened;
}

} // namespace AudioGraphSettings::Registry
