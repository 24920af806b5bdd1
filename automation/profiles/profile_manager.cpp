#include "automation/profiles/profile_manager.h"

#include "foundation/registry_delete.h"
#include "foundation/scope_exit.h"
#include "foundation/subkey_listing.h"
#include "persistence/engine/settings_root.h"
#include "persistence/scopes/profile_selection.h"

using namespace Win32Helper::RegistryHelper;
using Common::GUID::GuidToString;

namespace AudioGraphSettings
{

EErrorCode CProfileManager::Initialize(const std::wstring& productId, const std::shared_ptr<ChangeRoute>& route,
                                       std::shared_ptr<CProfileManager>& manager)
{
    if (!IsComplete(route))
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    auto made = std::make_shared<CProfileManager>(productId, route);
    RETURN_IF_ERROR(Registry::OpenSettingsSubKey(productId, Registry::kProfilesKey, made->m_Key));
    RETURN_IF_ERROR(made->FillProfileList());
    manager = std::move(made);
    return kErr_None;
}

CProfileManager::CProfileManager(std::wstring productId, std::shared_ptr<ChangeRoute> route)
    : m_ProductId(std::move(productId)), m_Route(std::move(route))
{
}

EErrorCode CProfileManager::FillProfileList()
{
    std::vector<std::wstring> names;
    RETURN_IF_ERROR(ListSubKeys(m_Key.Get(), names));
    for (const std::wstring& name : names)
    {
        if (GUID id = {}; Common::GUID::StringToGuid(name.c_str(), id) == kErr_None)
        {
            std::ignore = InsertProfile(id);
        }
    }
    return kErr_None;
}

EErrorCode CProfileManager::GetProfile(LONG index, ICVProfile** profile)
{
    return m_Profiles.OpenAt(THIS_FUNCTION, index, profile);
}

EErrorCode CProfileManager::OpenProfile(const GUID& id, ICVProfile** profile)
{
    return m_Profiles.Open(THIS_FUNCTION, id, profile);
}

EErrorCode CProfileManager::OpenDefaultProfile(ICVProfile** profile)
{
    GUID id = {};
    RETURN_IF_ERROR(Registry::ReadDefaultProfileId(m_ProductId, id));
    return OpenProfile(id, profile);
}

EErrorCode CProfileManager::OpenReferencedProfile(const GUID& id, ICVProfile** profile)
{
    const CScopedLock lock(m_Profiles.GetLock());
    if (!m_Profiles.Find(id) && HasKey(id))
    {
        std::ignore = InsertProfile(id);
    }
    return OpenProfile(id, profile);
}

EErrorCode CProfileManager::AddProfileFromGUID(const wchar_t* name, const GUID& id, ICVProfile** profile)
{
    const CScopedLock lock(m_Profiles.GetLock());

    CRegistryKey key;
    const EErrorCode created = CreateSubKey(m_Key.Get(), GuidToString(id).c_str(), REG_OPTION_NON_VOLATILE, key);
    RETURN_IF_ERROR(AllowExisting(created));
    CScopeExit deleteKey([&] { DeleteKey(m_Key.Get(), id); });
    if (created == kErr_AlreadyExists)
    {
        deleteKey.Dismiss();
    }

    RETURN_IF_ERROR(Registry::CProfileSettings::WriteNameAndFlags(key.Get(), name));
    CRegistryKey store;
    RETURN_IF_ERROR(AllowExisting(CreateSubKey(key.Get(), Registry::kStoreKey, REG_OPTION_NON_VOLATILE, store)));
    const EErrorCode completed = CreateSubKey(key.Get(), Registry::kResetStoreKey, REG_OPTION_NON_VOLATILE, store);
    RETURN_IF_ERROR(AllowExisting(completed));
    RETURN_IF_ERROR(InsertProfile(id));
    deleteKey.Dismiss();

    // Without its ResetStore it was no profile to anybody.
    if (completed != kErr_AlreadyExists)
    {
        m_Route->dispatcher->ProfileAdded(id);
    }
    return OpenProfile(id, profile);
}

EErrorCode CProfileManager::DuplicateProfile(const GUID& sourceId, ICVProfile** profile)
{
    const CScopedLock lock(m_Profiles.GetLock());
    const ComPtr<CCVProfile> source = m_Profiles.Find(sourceId);
    if (!source)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }

    GUID id = {};
    RETURN_IF_ERROR(source->GetSettings().Duplicate(id));
    CScopeExit deleteKey([&] { DeleteKey(m_Key.Get(), id); });
    RETURN_IF_ERROR(InsertProfile(id));
    deleteKey.Dismiss();

    m_Route->dispatcher->ProfileAdded(id);
    return OpenProfile(id, profile);
}

EErrorCode CProfileManager::RemoveProfile(const GUID& id)
{
    const CScopedLock lock(m_Profiles.GetLock());
    const ComPtr<CCVProfile> profile = m_Profiles.Find(id);
    if (!profile)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    if (bool allowed = false; profile->GetSettings().CanBeDeleted(allowed) != kErr_None || !allowed)
    {
        return REPORT_ERROR(kErr_SystemError);
    }

    // The key held since the start is whatever a link in place of Profiles led to then.
    CRegistryKey profiles;
    RETURN_IF_ERROR(Registry::OpenSettingsSubKeyThatIsNoLink(m_ProductId, Registry::kProfilesKey, profiles));
    if (const LSTATUS status = DeleteKey(profiles.Get(), id); status != ERROR_SUCCESS)
    {
        return REPORT_SYSTEM_ERROR(status, "RegDeleteTreeW");
    }

    m_Profiles.Erase(id);
    m_Route->dispatcher->ProfileRemoved(id);
    return kErr_None;
}

bool CProfileManager::HasKey(const GUID& id) const
{
    CRegistryKey key;
    return TryOpenSubKey(m_Key.Get(), GuidToString(id).c_str(), key) == kErr_None && key;
}

EErrorCode CProfileManager::InsertProfileIfMissing(const GUID& id)
{
    const CScopedLock lock(m_Profiles.GetLock());
    EraseProfileIfDeleted(id);
    return m_Profiles.Find(id) ? kErr_None : InsertProfile(id);
}

void CProfileManager::EraseProfileIfDeleted(const GUID& id)
{
    const CScopedLock lock(m_Profiles.GetLock());
    if (const ComPtr<CCVProfile> profile = m_Profiles.Find(id); profile && profile->GetSettings().IsDeleted())
    {
        m_Profiles.Erase(id);
    }
}

EErrorCode CProfileManager::InsertProfile(const GUID& id)
{
    ComPtr<CCVProfile> profile;
    RETURN_IF_ERROR(CCVProfile::Create(m_ProductId, id, m_Route, profile));
    m_Profiles.Enter(id, profile);
    return kErr_None;
}

// Allocates nothing, since it also runs while an exception passes.
LSTATUS CProfileManager::DeleteKey(HKEY profiles, const GUID& id)
{
    wchar_t name[Common::GUID::kTextSize];
    std::ignore = GuidToString(id, name, std::size(name));
    return DeleteTree(profiles, name);
}

} // namespace AudioGraphSettings
