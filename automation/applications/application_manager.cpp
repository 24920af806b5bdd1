/*
 * Keeps a list of the visible application entries under the product's registry key, and stores the
 * choice of the global profile. Filling, reloading and adding all go through LoadApplication, so
 * what gets listed has been read from the registry and not taken from the caller. Steps that
 * belong together run under the lock of m_Applications, which the map's own methods take again, so
 * that lock has to be re-entrant. The setters of the global profile write while store writes are
 * held, and make the streams reload only after the hold has ended.
 */
#include "automation/applications/application_manager.h"

#include "foundation/subkey_listing.h"
#include "foundation/text.h"
#include "persistence/engine/settings_root.h"
#include "persistence/scopes/profile_selection.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings
{

EErrorCode CApplicationManager::Initialize(const std::wstring& productId, const std::shared_ptr<ChangeRoute>& route,
                                           const std::shared_ptr<CProfileManager>& profiles,
                                           std::shared_ptr<CApplicationManager>& manager)
{
    // Refused at the start, because later calls use the route's streams and dispatcher without a
    // check.
    if (!IsComplete(route))
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    // The list is filled here and not in the constructor: LoadApplication calls weak_from_this,
    // which gives an empty pointer until a shared_ptr owns the manager. The out argument is set
    // only once everything has succeeded.
    auto made = std::make_shared<CApplicationManager>(productId, route, profiles);
    RETURN_IF_ERROR(Registry::OpenSettingsSubKey(productId, Registry::kApplicationsKey, made->m_Key));
    RETURN_IF_ERROR(made->FillApplicationList());
    manager = std::move(made);
    return kErr_None;
}

CApplicationManager::CApplicationManager(std::wstring productId, std::shared_ptr<ChangeRoute> route,
                                         std::shared_ptr<CProfileManager> profiles)
    : m_ProductId(std::move(productId)), m_Route(std::move(route)), m_Profiles(std::move(profiles))
{
}

EErrorCode CApplicationManager::Reload()
{
    // Held from the clearing to the end of the filling, so no other thread sees an empty or
    // half-filled list. If the subkeys cannot be listed, the list stays empty.
    const CScopedLock lock(m_Applications.GetLock());
    m_Applications.Clear();
    return FillApplicationList();
}

EErrorCode CApplicationManager::FillApplicationList()
{
    std::vector<std::wstring> names;
    RETURN_IF_ERROR(ListSubKeys(m_Key.Get(), names));
    for (const std::wstring& name : names)
    {
        // An entry that fails to load must not keep the others out of the list.
        std::ignore = LoadApplication(name);
    }
    return kErr_None;
}

EErrorCode CApplicationManager::LoadApplication(const std::wstring& exeName)
{
    const auto application = Com::Make<CCVApplication>(weak_from_this());
    RETURN_IF_ERROR(application->Initialize(m_ProductId, m_Key.Get(), exeName));
    // A hidden entry, or one whose visibility cannot be read, is dropped here and still gives
    // kErr_None. A caller that needs the entry listed has to look it up afterwards.
    if (bool visible = false; application->GetSettings().GetVisibility(visible) == kErr_None && visible)
    {
        // If two subkeys hold the same GUID, the one loaded later takes the place of the earlier.
        m_Applications.Enter(application->GetGuid(), application);
    }
    return kErr_None;
}

EErrorCode CApplicationManager::GetApplication(LONG index, ICVApplication** application)
{
    // The index follows the map's order of GUIDs, not the order of the registry, so adding an
    // entry can shift the ones after it.
    return m_Applications.OpenAt(THIS_FUNCTION, index, application);
}

EErrorCode CApplicationManager::OpenApplication(const GUID& id, ICVApplication** application)
{
    return m_Applications.Open(THIS_FUNCTION, id, application);
}

EErrorCode CApplicationManager::FindApplication(std::wstring_view exeName, ICVApplication** application)
{
    // Held over both the walk and the opening, so the match cannot leave the list in between.
    const CScopedLock lock(m_Applications.GetLock());
    for (const auto& [id, candidate] : m_Applications.GetEntries())
    {
        if (Common::EqualsIgnoringAsciiCase(candidate->GetSettings().GetExeName(), exeName))
        {
            return OpenApplication(id, application);
        }
    }
    return REPORT_ERROR(kErr_NotFound);
}

EErrorCode CApplicationManager::AddApplication(const std::wstring& exeName, ICVApplication** application)
{
    return Add(THIS_FUNCTION, exeName, std::nullopt, application);
}

EErrorCode CApplicationManager::AddApplicationWithId(const std::wstring& exeName, const GUID& id,
                                                     ICVApplication** application)
{
    return Add(THIS_FUNCTION, exeName, id, application);
}

EErrorCode CApplicationManager::Add(const char* caller, const std::wstring& exeName, const std::optional<GUID>& id,
                                    ICVApplication** application)
{
    // Held from the search to the opening: of two threads that add the same name, the second finds
    // it listed and gets kErr_AlreadyExists.
    const CScopedLock lock(m_Applications.GetLock());
    if (ComPtr<ICVApplication> listed; FindApplication(exeName, listed.GetAddressOf()) == kErr_None)
    {
        *application = nullptr;
        return Common::Error::Report(caller, kErr_AlreadyExists);
    }

    CRegistryKey entry;
    GUID appId = {};
    // The key's identifier comes back in appId and may differ from the one asked for. If the entry
    // exists unlisted under GUID A and the caller passes B, appId is A, and A is what has to be
    // opened below.
    RETURN_IF_ERROR(Registry::CreateApplicationKey(
        m_ProductId, m_Key.Get(), {.exeName = exeName, .exeFullPath = exeName, .visible = true, .id = id}, entry,
        appId));
    RETURN_IF_ERROR(LoadApplication(exeName));
    // For an entry that exists but is hidden, LoadApplication has succeeded without listing it, so
    // this answers kErr_NotFound.
    return OpenApplication(appId, application);
}

EErrorCode CApplicationManager::GetUseGlobalProfile(bool& use) const
{
    return GetOptionalFlag(m_Key.Get(), Registry::kUseGlobalProfileValue, use);
}

EErrorCode CApplicationManager::SetUseGlobalProfile(bool use)
{
    {
        const auto hold = HoldStoreWrites(m_Route.get());
        RETURN_IF_ERROR(SetDwValue(m_Key.Get(), Registry::kUseGlobalProfileValue, use ? 1 : 0));
    }
    m_Route->streams->ApplyCurrentProfileSettings();
    return kErr_None;
}

EErrorCode CApplicationManager::GetGlobalProfile(ICVProfile** profile) const
{
    GUID id = {};
    RETURN_IF_ERROR(Registry::ReadGlobalProfileId(m_ProductId, m_Key.Get(), id));
    return m_Profiles->OpenReferencedProfile(id, profile);
}

EErrorCode CApplicationManager::SetGlobalProfile(ICVProfile& profile, bool& changed)
{
    changed = false;
    GUID id = {};
    if (FAILED(profile.GetId(&id)))
    {
        return REPORT_ERROR(kErr_InvalidOperation);
    }

    // The one before may have been removed, or be stored so that it cannot be read: all the more reason to set another.
    ComPtr<ICVProfile> current;
    std::ignore = GetGlobalProfile(current.GetAddressOf());
    // Choosing the profile that is already set writes nothing, reloads no stream and leaves
    // changed false.
    if (GUID currentId = {}; current && SUCCEEDED(current->GetId(&currentId)) && currentId == id)
    {
        return kErr_None;
    }

    bool inUse = false;
    {
        // The flag is read with the choice, so that whoever sets it next finds this choice made.
        const auto hold = HoldStoreWrites(m_Route.get());
        RETURN_IF_ERROR(SetStringValue(m_Key.Get(), Registry::kGlobalProfileIdValue, id));
        // Set before the flag is read: if that read fails, the caller gets an error but still
        // learns that the choice was stored.
        changed = true;
        RETURN_IF_ERROR(GetUseGlobalProfile(inUse));
    }
    // While the applications use their own profiles, the new choice affects no stream and waits
    // for SetUseGlobalProfile.
    if (inUse)
    {
        m_Route->streams->ApplyCurrentProfileSettings();
    }
    return kErr_None;
}

EErrorCode CApplicationManager::ReplaceRemovedProfile(const GUID& removedId)
{
    ComPtr<ICVProfile> defaultProfile;
    // Opened before the walk, so that without a default profile no application is touched.
    RETURN_IF_ERROR(m_Profiles->OpenDefaultProfile(defaultProfile.GetAddressOf()));

    const CScopedLock lock(m_Applications.GetLock());
    for (const auto& [appId, application] : m_Applications.GetEntries())
    {
        GUID id = {};
        const EErrorCode read = application->GetProfileId(id);
        if (read == kErr_CannotWrite)
        {
            continue; // The registry has failed to answer, and the choice that it holds may be sound.
        }
        // An unreadable choice ends the test at once, so the zeroed id is not looked up. The
        // removed profile is compared by its GUID as well, in case it can still be opened.
        if (ComPtr<ICVProfile> profile; read != kErr_None ||
                                        m_Profiles->OpenReferencedProfile(id, profile.GetAddressOf()) != kErr_None ||
                                        id == removedId)
        {
            // A failure is passed over, so that the remaining applications still get the default.
            application->SetProfile(defaultProfile.Get());
        }
    }
    return kErr_None;
}

} // namespace AudioGraphSettings
