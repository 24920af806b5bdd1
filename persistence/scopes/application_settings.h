#pragma once

#include "persistence/scopes/source_settings.h"

namespace AudioGraphSettings
{

// The settings of one program that plays or records through the graph, whatever the device.
class AApplicationSettings : public Registry::CSourceSettings
{
public:
    EErrorCode GetDeviceGUID(GUID&) final { return REPORT_ERROR(kErr_InvalidOperation); }

protected:
    using CSourceSettings::CSourceSettings;
};

namespace Registry
{

inline constexpr wchar_t kAppIdValue[] = L"AppId";
inline constexpr wchar_t kVisibilityValue[] = L"Visibility";

// One application entry: the key Applications\<executable name> with its values and its Store.
// Nothing here announces a change or touches a stream.
class CApplicationSettings final : public AApplicationSettings
{
public:
    explicit CApplicationSettings(std::wstring productId);

    // On failure the object is unchanged. The second form opens the entry below the open key Applications.
    EErrorCode Open(const std::wstring& exeName);
    EErrorCode Open(HKEY applications, const std::wstring& exeName);
    void Close();

    EErrorCode GetApplicationGUID(GUID& id) override;

    // The entry's own profile, whether or not the global profile is in use.
    EErrorCode GetProfileGUID(GUID& id) override;
    EErrorCode SetProfileGUID(const GUID& id);

    const std::wstring& GetExeName() const { return m_ExeName; }
    EErrorCode GetExeFullPath(std::wstring& path) const;
    EErrorCode GetName(std::wstring& name) const;
    EErrorCode GetIconPath(std::wstring& path) const;
    EErrorCode SetIconPath(const wchar_t* path);

    // An entry is hidden without the value, and after a failure.
    EErrorCode GetVisibility(bool& visible) const;

private:
    GUID m_Id = {};
    std::wstring m_ExeName;
    CRegistryKey m_Entry;
};

struct NewApplication
{
    std::wstring exeName;
    std::wstring exeFullPath;
    bool visible = false;
    std::optional<GUID> id = std::nullopt; // Without one, the entry gets a new identifier.
};

// Opens the entry of that name and reads its identifier, or makes a whole new one on the default profile. A failure
// leaves no half-made entry. kErr_AlreadyExists, with the key open, means that somebody else made it just now.
EErrorCode CreateApplicationKey(const std::wstring& productId, HKEY applications, const NewApplication& application,
                                CRegistryKey& entry, GUID& appId);

} // namespace Registry
} // namespace AudioGraphSettings
