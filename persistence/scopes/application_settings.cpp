/*
 * Reads and writes the registry entry of one application, and makes new entries. After a
 * successful Open, CApplicationSettings holds the entry, whose values the getters and setters here
 * use directly, and its Store, which goes to the inherited m_Store. Open caches the identifier and
 * the executable name; the other values are read from the registry at each call.
 * CreateApplicationKey needs no such object: it finds or makes the key, and FillNewEntry gives a
 * new one the AppId and Store without which Open fails.
 */
#include "persistence/scopes/application_settings.h"

#include "foundation/guid.h"
#include "foundation/registry_delete.h"
#include "foundation/scope_exit.h"
#include "persistence/engine/settings_root.h"
#include "persistence/scopes/profile_selection.h"
#include "persistence/scopes/profile_settings.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{
namespace
{

constexpr wchar_t kNameValue[] = L"Name";
constexpr wchar_t kExeFullPathValue[] = L"ExeFullPath";
constexpr wchar_t kIconPathValue[] = L"IconPath";

EErrorCode FillNewEntry(const std::wstring& productId, HKEY entry, const NewApplication& application, const GUID& id)
{
    RETURN_IF_ERROR(SetStringValue(entry, kAppIdValue, id));
    RETURN_IF_ERROR(SetStringValue(entry, kNameValue, application.exeName.c_str()));
    RETURN_IF_ERROR(SetStringValue(entry, kExeFullPathValue, application.exeFullPath.c_str()));

    CProfileSettings defaultProfile(productId);
    RETURN_IF_ERROR(defaultProfile.OpenDefault());
    RETURN_IF_ERROR(SetStringValue(entry, kProfileIdValue, defaultProfile.GetGUID()));
    // A hidden application gets no value at all, the state that GetVisibility reports as hidden.
    if (application.visible)
    {
        RETURN_IF_ERROR(SetDwValue(entry, kVisibilityValue, 1));
    }

    // Made last: CApplicationSettings::Open fails without a Store, so nobody can open the entry
    // through it while the values above are still being written.
    CRegistryKey store;
    return AllowExisting(CreateSubKey(entry, kStoreKey, REG_OPTION_NON_VOLATILE, store));
}

} // namespace

CApplicationSettings::CApplicationSettings(std::wstring productId)
    : AApplicationSettings("AudioGraphSettings::Registry::CApplicationSettings", std::move(productId),
                           kSetS_Application)
{
}

EErrorCode CApplicationSettings::Open(const std::wstring& exeName)
{
    RETURN_IF_ERROR(CheckKeyName(exeName));
    CRegistryKey root;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), {}, root));
    CRegistryKey applications;
    RETURN_IF_ERROR(OpenSubKey(root.Get(), kApplicationsKey, applications));
    return Open(applications.Get(), exeName);
}

EErrorCode CApplicationSettings::Open(HKEY applications, const std::wstring& exeName)
{
    RETURN_IF_ERROR(CheckKeyName(exeName));
    CRegistryKey entry;
    RETURN_IF_ERROR(OpenSubKey(applications, exeName.c_str(), entry));
    CRegistryKey store;
    RETURN_IF_ERROR(OpenSubKey(entry.Get(), kStoreKey, store));
    // The last step that can fail. The new handles are still in locals here, so an error up to
    // this point leaves the store and entry of an earlier Open in use.
    RETURN_IF_ERROR(GetGuidValue(entry.Get(), kAppIdValue, m_Id));

    m_Store.Open(GetProductId(), std::move(store));
    m_Entry = std::move(entry);
    m_ExeName = exeName;
    return kErr_None;
}

void CApplicationSettings::Close()
{
    m_Store.Close();
    m_Entry.Reset();
    m_ExeName.clear();
}

EErrorCode CApplicationSettings::GetApplicationGUID(GUID& id)
{
    id = m_Id;
    return kErr_None;
}

EErrorCode CApplicationSettings::GetProfileGUID(GUID& id)
{
    // Read anew at each call, so a profile that CGlobalSettings::RepointApplication has written
    // meanwhile shows without reopening.
    wchar_t text[kGuidValueSize];
    RETURN_IF_ERROR(GetStringValue(m_Entry.Get(), kProfileIdValue, text));
    id = Common::GUID::StringToGuid(text);
    return kErr_None;
}

EErrorCode CApplicationSettings::SetProfileGUID(const GUID& id)
{
    return SetStringValue(m_Entry.Get(), kProfileIdValue, id);
}

EErrorCode CApplicationSettings::GetExeFullPath(std::wstring& path) const
{
    return GetStringValue(m_Entry.Get(), kExeFullPathValue, path);
}

EErrorCode CApplicationSettings::GetName(std::wstring& name) const
{
    return GetStringValue(m_Entry.Get(), kNameValue, name);
}

EErrorCode CApplicationSettings::GetIconPath(std::wstring& path) const
{
    return GetStringValue(m_Entry.Get(), kIconPathValue, path);
}

EErrorCode CApplicationSettings::SetIconPath(const wchar_t* path)
{
    return SetStringValueOfOpenKey(m_Entry.Get(), kIconPathValue, path);
}

EErrorCode CApplicationSettings::GetVisibility(bool& visible) const
{
    visible = false;
    return GetOptionalFlag(m_Entry.Get(), kVisibilityValue, visible);
}

EErrorCode CreateApplicationKey(const std::wstring& productId, HKEY applications, const NewApplication& application,
                                CRegistryKey& entry, GUID& appId)
{
    const wchar_t* name = application.exeName.c_str();
    RETURN_IF_ERROR(CheckKeyName(application.exeName));
    RETURN_IF_ERROR(TryOpenSubKey(applications, name, entry));
    // An existing entry is taken as it is: the path, visibility and identifier in application are
    // ignored, and appId gets the stored one.
    if (entry)
    {
        return GetGuidValue(entry.Get(), kAppIdValue, appId);
    }

    RETURN_IF_ERROR(CreateSubKey(applications, name, REG_OPTION_NON_VOLATILE, entry));
    // Set up only after CreateSubKey has succeeded. If another process makes the key after the
    // lookup above, the kErr_AlreadyExists return comes before this guard exists, and so the
    // other's entry is not deleted.
    CScopeExit deleteEntry([&] {
        // DeleteOpenKey is enough, without DeleteOpenTree, since the Store is the last thing that
        // FillNewEntry makes: when a step fails, this call has put no subkey below the entry.
        DeleteOpenKey(entry.Get());
        entry.Reset();
    });
    appId = application.id ? *application.id : Common::GUID::NewGuid();
    RETURN_IF_ERROR(FillNewEntry(productId, entry.Get(), application, appId));
    deleteEntry.Dismiss();
    return kErr_None;
}

} // namespace AudioGraphSettings::Registry
