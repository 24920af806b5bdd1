/*
 * Answers a client's calls about one application entry from the registry settings that Initialize
 * opens. The getters of stored text need only those settings, so they go on working without the
 * manager, while calls that touch the profiles, the streams or the store first lock the weak
 * pointer to it. SetIconPath and SetProfile write before they announce, so whoever reads the entry
 * on the announcement finds the new value. Initialize has to succeed first, since m_Settings is
 * then used without a check.
 */
#include "automation/applications/application.h"

#include "automation/applications/application_manager.h"
#include "automation/com/bstr.h"
#include "automation/objects/store.h"

using namespace AudioGraphSettings;
using namespace Com;

CCVApplication::CCVApplication(std::weak_ptr<CApplicationManager> manager) : m_Manager(std::move(manager)) {}

EErrorCode CCVApplication::Initialize(const std::wstring& productId, HKEY applications, const std::wstring& exeName)
{
    // Kept local until both steps have succeeded, so a failed Initialize leaves m_Settings null.
    auto settings = std::make_shared<Registry::CApplicationSettings>(productId);
    RETURN_IF_ERROR(settings->Open(applications, exeName));
    RETURN_IF_ERROR(settings->GetApplicationGUID(m_Id));
    m_Settings = std::move(settings);
    return kErr_None;
}

void CCVApplication::Uninitialize()
{
    // Gives up only this object's share of the settings: a store from OpenStore holds its own.
    if (!std::exchange(m_Settings, nullptr))
    {
        std::ignore = REPORT_ERROR(kErr_InvalidOperation, L"Cannot close a profile that is not opened");
    }
}

HRESULT CCVApplication::GetId(GUID* pszId)
{
    return Answer(pszId, m_Id);
}

HRESULT CCVApplication::GetExeName(BSTR* pszName)
{
    return AnswerStoredText(pszName, [&](std::wstring& name) {
        name = m_Settings->GetExeName();
        return kErr_None;
    });
}

HRESULT CCVApplication::GetFullPath(BSTR* pszFullPath)
{
    return AnswerStoredText(pszFullPath, [&](std::wstring& path) { return m_Settings->GetExeFullPath(path); });
}

HRESULT CCVApplication::GetName(BSTR* pszName)
{
    return AnswerStoredText(pszName, [&](std::wstring& name) { return m_Settings->GetName(name); });
}

HRESULT CCVApplication::GetIconPath(BSTR* pszIconPath)
{
    return AnswerStoredText(pszIconPath, [&](std::wstring& path) { return m_Settings->GetIconPath(path); });
}

HRESULT CCVApplication::SetIconPath(BSTR szIconPath)
{
    // A null BSTR is refused with E_POINTER, not taken as an empty path.
    return GuardWith(m_Manager, {szIconPath}, [&](const CApplicationManager& manager) {
        RETURN_IF_ERROR(m_Settings->SetIconPath(szIconPath));
        manager.GetRoute()->dispatcher->ApplicationChanged(m_Id);
        return kErr_None;
    });
}

HRESULT CCVApplication::GetProfile(ICVProfile** ppProfile)
{
    return GuardWith(m_Manager, {ppProfile}, [&](const CApplicationManager& manager) -> Result {
        GUID profileId = {};
        // Every failure becomes E_FAIL. Passed on as it is, kErr_InvalidParameter would reach the
        // client as E_UNEXPECTED, the answer for a control that is gone.
        if (m_Settings->GetProfileGUID(profileId) != kErr_None)
        {
            return E_FAIL;
        }
        return manager.GetProfiles().OpenReferencedProfile(profileId, ppProfile);
    });
}

HRESULT CCVApplication::SetProfile(ICVProfile* pProfile)
{
    return GuardWith(m_Manager, {pProfile}, [&](const CApplicationManager& manager) -> Result {
        GUID profileId = {};
        RETURN_IF_FAILED(pProfile->GetId(&profileId));
        // Choosing the same profile again writes, reloads and announces nothing. A stored choice
        // that cannot be read counts as a different one and is overwritten.
        if (GUID current = {}; m_Settings->GetProfileGUID(current) == kErr_None && current == profileId)
        {
            return S_OK;
        }
        bool useGlobalProfile = false;
        {
            // The flag is read under the same hold as the write, so that a change of the flag
            // comes wholly before or after the pair. The hold ends before the streams and the
            // dispatcher are called.
            const auto hold = HoldStoreWrites(manager.GetRoute().get());
            RETURN_IF_ERROR(m_Settings->SetProfileGUID(profileId));
            std::ignore = manager.GetUseGlobalProfile(useGlobalProfile);
        }
        // While the global profile is in use it governs the streams, so the application's own
        // choice is only stored and announced.
        if (!useGlobalProfile)
        {
            manager.GetRoute()->streams->ApplyProfileToApplication(m_Id);
        }
        manager.GetRoute()->dispatcher->ApplicationChanged(m_Id);
        return S_OK;
    });
}

HRESULT CCVApplication::GetStreamCount(LONG* pnCount)
{
    return GuardWith(m_Manager, {pnCount}, [&](const CApplicationManager& manager) {
        return Answer(pnCount, manager.GetRoute()->streams->GetStreamCountApplication(m_Id));
    });
}

HRESULT CCVApplication::GetVUMeterEnergy(EAudioGraphSetting, EAudioGraphSettingDevice, float*)
{
    return E_NOTIMPL;
}

HRESULT CCVApplication::OpenStore(ICVStore** ppStore)
{
    return GuardWith(m_Manager, {ppStore}, [&](const CApplicationManager& manager) {
        return Answer(ppStore, CCVStore::Create({.values = m_Settings, .route = manager.GetRoute()}));
    });
}
