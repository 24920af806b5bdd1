#pragma once

#include "persistence/scopes/source_settings.h"

namespace AudioGraphSettings::Registry
{

// One profile: the key Profiles\{GUID} with its name, its three flags, its Store and its ResetStore.
// Nothing here announces a change or touches a stream.
class CProfileSettings final : public CSourceSettings
{
public:
    explicit CProfileSettings(std::wstring productId);

    // Below the settings root.
    static std::wstring GetPath(const GUID& id);

    // Names the profile in that key, and allows everything on it.
    static EErrorCode WriteNameAndFlags(HKEY profile, const wchar_t* name);

    // A profile without either of its stores is kErr_NotFound. On failure the object is unchanged.
    EErrorCode Open(const GUID& id);
    EErrorCode OpenDefault();
    void Close();

    // Makes "<name>_copy", the name cut to fit 259 characters, with this profile's present values in both its stores.
    // A failure leaves no key behind.
    EErrorCode Duplicate(GUID& newId) const;

    const GUID& GetGUID() const { return m_Id; }
    EErrorCode GetProfileGUID(GUID& id) override;

    EErrorCode GetName(std::wstring& name) const;
    EErrorCode SetName(const wchar_t* name);

    // A missing flag is false, and kErr_NotFound.
    EErrorCode CanBeDeleted(bool& allowed) const;
    EErrorCode CanBeModified(bool& allowed) const;
    EErrorCode CanBeReset(bool& allowed) const;

    // Copies ResetStore into Store. Even a reset that fails may have written some settings.
    EErrorCode Reset(bool* wroteAny = nullptr);

    // Valid until Close.
    ASettings* GetResetSettings() const { return m_ResetStore.GetEngine(); }

    EErrorCode ExportSettings(const wchar_t* path) override;
    EErrorCode ExportSettingsWithId(const wchar_t* path);

    // Replaces ResetStore as well as Store: what was imported is what a reset goes back to.
    EErrorCode ImportSettings(const wchar_t* path) override;

private:
    EErrorCode Export(const char* caller, const wchar_t* path, bool withId) const;

    GUID m_Id = {};
    CRegistryKey m_Profile;
    CSettingsKey m_ResetStore;
};

} // namespace AudioGraphSettings::Registry
