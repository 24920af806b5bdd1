#pragma once

#include "persistence/scopes/source_settings.h"

namespace AudioGraphSettings::Registry
{

// The settings of the source kSetS_Global, in GlobalControl\Store.
class CGlobalSettings final : public CSourceSettings
{
public:
    explicit CGlobalSettings(std::wstring productId);

    // Makes ResetStore if it is missing, and does without it if it cannot be had. On failure the object is unchanged.
    EErrorCode Open();
    void Close();

    // A missing flag is false.
    EErrorCode CanBeReset(bool& allowed) const;
    EErrorCode Reset();

    // Null without a ResetStore. Valid until Close.
    ASettings* GetResetSettings() const { return m_ResetStore.GetEngine(); }

    // The file also names the default profile.
    EErrorCode ExportGlobalSettings(const wchar_t* path) const;

    // What an installer does: fills ResetStore, and Store too if that is empty; sets the default profile, and gives it
    // to the applications whose profile does not exist. A failure half way leaves the steps before it in place.
    EErrorCode ImportGlobalSettings(const wchar_t* path);

private:
    EErrorCode SetDefaultProfile(HKEY profiles, const GUID& id) const;
    EErrorCode RepointApplications(HKEY profiles, const GUID& newDefault, bool nullProfileFound) const;
    EErrorCode RepointApplication(HKEY profiles, const GUID& newDefault, HKEY entry, bool nullProfileFound) const;

    CRegistryKey m_GlobalControl;
    CRegistryKey m_Profiles;
    CSettingsKey m_ResetStore;
};

} // namespace AudioGraphSettings::Registry
