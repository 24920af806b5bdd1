// The control's methods on the settings. Most hand the call to a manager.

#include "automation/controls/control.h"

#include "automation/com/bstr.h"
#include "automation/controls/form_factor.h"
#include "foundation/text.h"

using namespace AudioGraphSettings;
using namespace Com;
using Common::OrEmpty;

// ---- Streams

HRESULT CCVControl::GetStreamCount(LONG* pnCount)
{
    // WithState fetches the state once, at the start of the call, so both counts come from the
    // same stream manager even if another thread initialises the control meanwhile.
    return WithState({pnCount}, [&](State& state) {
        // The answer is the sum of two kinds of render stream: 3 ordinary ones and 2 for
        // communications give 5. Streams of another kind are not asked for. The two counts are
        // separate calls, so a stream may come or go between them.
        const LONG render = state.route->streams->GetStreamCount(kSetD_Render);
        return Answer(pnCount, render + state.route->streams->GetStreamCount(kSetD_RenderCommunication));
    });
}

HRESULT CCVControl::GetVUMeterEnergy(EAudioGraphSetting eAudioChannel, EAudioGraphSettingDevice eDevice,
                                     float* pfEnergy)
{
    return WithState({pfEnergy}, [&](State& state) {
        return Answer(pfEnergy, state.route->streams->GetVUMeterEnergy(eAudioChannel, eDevice));
    });
}

// ---- Applications

HRESULT CCVControl::GetApplicationCount(LONG* pnCount)
{
    return WithState({pnCount}, [&](State& state) { return Answer(pnCount, state.applications->GetCount()); });
}

// The index refers to the list as it is now. ApplicationAdded and ApplicationRemoved reload that
// list on another thread, so an index taken from an earlier GetApplicationCount may by now mean
// another application or none.
HRESULT CCVControl::GetApplication(LONG nIndex, ICVApplication** ppApplication)
{
    return WithState({ppApplication},
                     [&](State& state) { return state.applications->GetApplication(nIndex, ppApplication); });
}

HRESULT CCVControl::AddApplication(BSTR szName, ICVApplication** ppApplication)
{
    // A null BSTR is by convention the same as an empty string, and OrEmpty makes it one before
    // the manager sees the name. The other methods that take a name do likewise.
    return WithState({ppApplication},
                     [&](State& state) { return state.applications->AddApplication(OrEmpty(szName), ppApplication); });
}

HRESULT CCVControl::AddApplicationWithId(BSTR szName, GUID Id, ICVApplication** ppApplication)
{
    // Here the caller chooses the ID, so what happens when it is already taken is up to the
    // manager.
    return WithState({ppApplication}, [&](State& state) {
        return state.applications->AddApplicationWithId(OrEmpty(szName), Id, ppApplication);
    });
}

HRESULT CCVControl::RemoveApplication(ICVApplication*)
{
    return ErrorCodeToHResult(REPORT_ERROR(kErr_NotImplemented));
}

HRESULT CCVControl::OpenApplication(BSTR szApplicationFileName, ICVApplication** ppApplication)
{
    // Looks the application up by name, whereas OpenApplicationById goes by its ID.
    return WithState({ppApplication}, [&](State& state) {
        return state.applications->FindApplication(OrEmpty(szApplicationFileName), ppApplication);
    });
}

HRESULT CCVControl::OpenDefaultApplication(ICVApplication** ppApplication)
{
    // The default application is simply the one found under this name, by the same lookup as in
    // OpenApplication.
    return WithState({ppApplication},
                     [&](State& state) { return state.applications->FindApplication(L"Default", ppApplication); });
}

HRESULT CCVControl::OpenApplicationById(GUID Id, ICVApplication** ppApplication)
{
    return WithState({ppApplication},
                     [&](State& state) { return state.applications->OpenApplication(Id, ppApplication); });
}

// ---- Profiles

HRESULT CCVControl::GetProfileCount(LONG* pnCount)
{
    return WithState({pnCount}, [&](State& state) { return Answer(pnCount, state.profiles->GetCount()); });
}

HRESULT CCVControl::GetProfile(LONG nIndex, ICVProfile** ppProfile)
{
    return WithState({ppProfile}, [&](State& state) { return state.profiles->GetProfile(nIndex, ppProfile); });
}

HRESULT CCVControl::AddProfile(BSTR szName, ICVProfile** ppProfile)
{
    // Differs from AddProfileFromGUID just in making up a new ID. The pointer check and the need
    // for a state are met there.
    return AddProfileFromGUID(szName, Common::GUID::NewGuid(), ppProfile);
}

HRESULT CCVControl::AddProfileFromGUID(BSTR szName, GUID Id, ICVProfile** ppProfile)
{
    return WithState({ppProfile},
                     [&](State& state) { return state.profiles->AddProfileFromGUID(OrEmpty(szName), Id, ppProfile); });
}

HRESULT CCVControl::DuplicateProfile(GUID sourceId, ICVProfile** ppNewProfile)
{
    return WithState({ppNewProfile},
                     [&](State& state) { return state.profiles->DuplicateProfile(sourceId, ppNewProfile); });
}

HRESULT CCVControl::RemoveProfile(ICVProfile* pProfile)
{
    // The object serves to name the profile: its ID is read and the removal goes by that. The
    // caller's reference is left alone, so the caller still has to release the object.
    return WithState({pProfile}, [&](State& state) -> Result {
        GUID id = {};
        // If the object cannot tell its ID, nothing is removed and its own error is returned.
        RETURN_IF_FAILED(pProfile->GetId(&id));
        return state.profiles->RemoveProfile(id);
    });
}

HRESULT CCVControl::OpenProfile(GUID Id, ICVProfile** ppProfile)
{
    return WithState({ppProfile}, [&](State& state) { return state.profiles->OpenProfile(Id, ppProfile); });
}

HRESULT CCVControl::OpenDefaultProfile(ICVProfile** ppProfile)
{
    return WithState({ppProfile}, [&](State& state) { return state.profiles->OpenDefaultProfile(ppProfile); });
}

// ---- The global profile

HRESULT CCVControl::GetGlobalProfile(ICVProfile** ppProfile)
{
    // The applications' manager answers this, not the profiles' one. GetGlobalProfileId also comes
    // through here, on the event monitor's thread, so this must not count on being called by a
    // client.
    return WithState({ppProfile}, [&](State& state) { return state.applications->GetGlobalProfile(ppProfile); });
}

HRESULT CCVControl::SetGlobalProfile(ICVProfile* pProfile)
{
    return WithState({pProfile}, [&](State& state) {
        // Stays false unless the manager reports a change, so that choosing the profile that is
        // already selected need not wake anyone.
        bool changed = false;
        const EErrorCode code = state.applications->SetGlobalProfile(*pProfile, changed);
        if (code == kErr_None && changed)
        {
            // This method calls no client itself. Clients are told by way of SelectionChanged, on
            // the event monitor's thread, so that may happen after this call has returned. The
            // event is set after the manager has succeeded, because whoever hears it reads the
            // selection again.
            m_SelectionEvent.Set();
        }
        return code;
    });
}

HRESULT CCVControl::GetUseGlobalProfile(VARIANT_BOOL* pbUseGlobalProfile)
{
    return WithState({pbUseGlobalProfile}, [&](State& state) {
        // The manager works with a plain bool, while a VARIANT_BOOL holds -1 for true, so the
        // value is converted and not just assigned. If the manager fails, the conversion is
        // skipped and the error returned.
        bool use = false;
        RETURN_IF_ERROR(state.applications->GetUseGlobalProfile(use));
        *pbUseGlobalProfile = ToVariantBool(use);
        return kErr_None;
    });
}

HRESULT CCVControl::SetUseGlobalProfile(VARIANT_BOOL bUseGlobalProfile)
{
    // The braces are empty because there is no pointer argument to check.
    return WithState(
        {}, [&](State& state) { return state.applications->SetUseGlobalProfile(FromVariantBool(bUseGlobalProfile)); });
}

// ---- The global settings

HRESULT CCVControl::OpenStore(ICVStore** ppStore)
{
    return WithState({ppStore}, [&](State& state) { return state.OpenStore(ppStore); });
}

HRESULT CCVControl::GetSettingSource(EAudioGraphSetting eSetting, EAudioGraphSettingSource* peSource)
{
    // The source is read through the traits provider and the state goes unused. Going through
    // WithState still ties the method to an initialised control, like its neighbours.
    return WithState({peSource},
                     [&](State&) { return SettingsTraitsProvider::ReadSettingSource(eSetting, *peSource); });
}

// ---- EQ presets

HRESULT CCVControl::OpenEqPresetStore(BSTR szName, ICVStore** ppStore)
{
    // The name picks one preset, whereas OpenStore opens the global settings.
    return WithState({ppStore},
                     [&](State& state) { return state.eqPresets->OpenEqPresetStore(OrEmpty(szName), ppStore); });
}

HRESULT CCVControl::AddEqPreset(BSTR szName)
{
    return WithState({}, [&](State& state) { return state.eqPresets->AddEqPreset(OrEmpty(szName)); });
}

HRESULT CCVControl::GetCaptureEqPresetCount(LONG* plCount)
{
    return WithState({}, [&](State& state) { return state.capturePresets.GetCount(plCount); });
}

HRESULT CCVControl::GetCaptureEqPresetName(LONG lIndex, BSTR* pszName)
{
    return WithState({pszName}, [&](State& state) {
        // This starts as null so that MakeBstr is not given a stray pointer if GetName fails
        // without setting it. The output is written before the code is returned, on failure too.
        const wchar_t* name = nullptr;
        const EErrorCode code = state.capturePresets.GetName(lIndex, name);
        *pszName = MakeBstr(name);
        return code;
    });
}

HRESULT CCVControl::SetCurrentCaptureEqPreset(BSTR szName)
{
    // This and the getter below go through captureEqualizer, while the list of names to choose
    // from comes from capturePresets.
    return WithState({}, [&](State& state) { return state.captureEqualizer.SetCurrentEqPreset(OrEmpty(szName)); });
}

HRESULT CCVControl::GetCurrentCaptureEqPreset(BSTR* pszName)
{
    // The name belongs to the equalizer and so to the state. It is copied to a BSTR inside the
    // body, while the state is still held, and the caller frees the copy.
    return WithState({pszName}, [&](State& state) {
        const wchar_t* name = nullptr;
        const EErrorCode code = state.captureEqualizer.GetCurrentEqPreset(name);
        *pszName = MakeBstr(name);
        return code;
    });
}

// ---- The form factor of an endpoint, which needs no initialisation

HRESULT CCVControl::GetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                 EAudioGraphFormFactorOverride* pAudioGraphFormFactorOverride)
{
    // Here the ID is among the required pointers, so null is refused. It is not turned into an
    // empty string as the names above are.
    return Guard({bstrMMDeviceId, pAudioGraphFormFactorOverride},
                 [&] { return ReadFormFactorOverride(bstrMMDeviceId, *pAudioGraphFormFactorOverride); });
}

HRESULT CCVControl::SetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                 EAudioGraphFormFactorOverride audioGraphFormFactorOverride)
{
    // The new form factor is passed by value, so the ID is the one pointer to check.
    return Guard({bstrMMDeviceId},
                 [&] { return WriteFormFactorOverride(bstrMMDeviceId, audioGraphFormFactorOverride); });
}
