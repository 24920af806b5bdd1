#include "automation/profiles/profile.h"

#include "automation/com/bstr.h"
#include "automation/objects/store.h"
#include "foundation/text.h"

using namespace AudioGraphSettings;
using namespace Com;
using Registry::CProfileSettings;

EErrorCode CCVProfile::Create(const std::wstring& productId, const GUID& id, std::weak_ptr<ChangeRoute> route,
                              ComPtr<CCVProfile>& profile)
{
    const auto made = Make<CCVProfile>(productId, std::move(route));
    RETURN_IF_ERROR(made->Initialize(id));
    profile = made;
    return kErr_None;
}

CCVProfile::CCVProfile(const std::wstring& productId, std::weak_ptr<ChangeRoute> route)
    : m_Settings(std::make_shared<CProfileSettings>(productId)), m_Route(std::move(route))
{
}

EErrorCode CCVProfile::Initialize(const GUID& id)
{
    RETURN_IF_ERROR(m_Settings->Open(id));
    RETURN_IF_ERROR(m_Presets.Initialize(m_Settings->GetProductId(), Registry::EEqKind::Render));
    ComPtr<ICVStore> store;
    if (FAILED(OpenStore(store.GetAddressOf())))
    {
        return kErr_CannotOpen;
    }
    m_Equalizer.Initialize(m_Presets, store.Get());
    return kErr_None;
}

HRESULT CCVProfile::GetId(GUID* pId)
{
    return Answer(pId, m_Settings->GetGUID());
}

HRESULT CCVProfile::GetName(BSTR* pszName)
{
    return AnswerStoredText(pszName, [&](std::wstring& name) { return m_Settings->GetName(name); });
}

HRESULT CCVProfile::SetName(BSTR szName)
{
    return GuardWith(m_Route, {szName}, [&](const ChangeRoute& route) {
        RETURN_IF_ERROR(m_Settings->SetName(szName));
        route.dispatcher->ProfileChanged(m_Settings->GetGUID());
        return kErr_None;
    });
}

HRESULT CCVProfile::OpenStore(ICVStore** ppStore)
{
    return GuardWith(m_Route, {ppStore}, [&](const ChangeRoute&) {
        StoreContext context = {.values = m_Settings, .defaults = ShareResetSettings(m_Settings), .route = m_Route};
        if (m_Settings->CanBeModified(context.canBeModified) != kErr_None ||
            m_Settings->CanBeReset(context.canBeReset) != kErr_None)
        {
            return E_UNEXPECTED;
        }
        return Answer(ppStore, CCVStore::Create(std::move(context)));
    });
}

HRESULT CCVProfile::CanBeDeleted(VARIANT_BOOL* pbState)
{
    return GetFlag(&CProfileSettings::CanBeDeleted, pbState);
}

HRESULT CCVProfile::CanBeModified(VARIANT_BOOL* pbState)
{
    return GetFlag(&CProfileSettings::CanBeModified, pbState);
}

HRESULT CCVProfile::CanBeReset(VARIANT_BOOL* pbState)
{
    return GetFlag(&CProfileSettings::CanBeReset, pbState);
}

HRESULT CCVProfile::GetFlag(FlagReader read, VARIANT_BOOL* state) const
{
    return Guard({state}, [&] {
        bool flag = false;
        const EErrorCode code = std::invoke(read, *m_Settings, flag);
        *state = ToVariantBool(flag);
        return code;
    });
}

HRESULT CCVProfile::GetEqPresetCount(LONG* plCount)
{
    return ErrorCodeToHResult(m_Presets.GetCount(plCount));
}

HRESULT CCVProfile::GetEqPresetName(LONG lIndex, BSTR* pszName)
{
    return Guard({pszName}, [&] {
        const wchar_t* name = nullptr;
        RETURN_IF_ERROR(m_Presets.GetName(lIndex, name));
        *pszName = MakeBstr(name);
        return kErr_None;
    });
}

HRESULT CCVProfile::SetCurrentEqPreset(BSTR szName)
{
    return GuardWith(m_Route, {},
                     [&](const ChangeRoute&) { return m_Equalizer.SetCurrentEqPreset(Common::OrEmpty(szName)); });
}

HRESULT CCVProfile::GetCurrentEqPreset(BSTR* pszName)
{
    return Guard({pszName}, [&] {
        const wchar_t* name = nullptr;
        RETURN_IF_ERROR(m_Equalizer.GetCurrentEqPreset(name));
        *pszName = MakeBstr(name);
        return kErr_None;
    });
}

HRESULT CCVProfile::Reset()
{
    return GuardWith(m_Route, {}, [&](const ChangeRoute& route) {
        // What a failing reset did write must reach the streams and the clients like any other change.
        bool wroteAny = false;
        const EErrorCode code = [&] {
            const auto hold = HoldStoreWrites(&route);
            return m_Settings->Reset(&wroteAny);
        }();
        if (wroteAny)
        {
            route.streams->ApplyProfileSettings(m_Settings->GetGUID());
            std::vector<EAudioGraphSetting> ids;
            RETURN_IF_ERROR(m_Settings->ListSettings(ids));
            for (const EAudioGraphSetting id : ids)
            {
                route.dispatcher->ProfileSettingChanged(m_Settings->GetGUID(), id);
            }
        }
        return code;
    });
}

HRESULT CCVProfile::ExportToFile(BSTR szPath)
{
    return Guard({}, [&] { return m_Settings->ExportSettingsWithId(Common::OrEmpty(szPath)); });
}
