#pragma once

#include "automation/com/dispatch.h"
#include "automation/controls/control_state.h"
#include "automation/window/event.h"
#include "automation/window/event_monitor.h"
#include "foundation/client_list.h"
#include "persistence/notification/notification_monitor.h"

// The basic control. Any thread may call it, but Initialize and the last release must not overlap with each other.
//
// Clients are called back on two threads of the control's own: the notification monitor's, and for the global profile
// the event monitor's. A callback may do anything to the control, even release it, so a handler touches nothing of
// the control once it has called a client. Initialize and the last release wait for the control's callbacks on other
// threads, so the callbacks of two controls must not do either to each other's control at the same time.
class CCVControl final : public Com::CObject<Com::CDispatch<ICVControl>>,
                         private AudioGraphSettings::ANotificationClient,
                         private AudioGraphSettings::GlobalProfile::AEventMonitorClient
{
public:
    IFACEMETHODIMP GetStreamCount(LONG* pnCount) override;
    IFACEMETHODIMP GetApplicationCount(LONG* pnCount) override;
    IFACEMETHODIMP GetApplication(LONG nIndex, ICVApplication** ppApplication) override;
    IFACEMETHODIMP AddApplication(BSTR szName, ICVApplication** ppApplication) override;
    IFACEMETHODIMP RemoveApplication(ICVApplication* pApplication) override;
    IFACEMETHODIMP OpenApplication(BSTR szApplicationFileName, ICVApplication** ppApplication) override;
    IFACEMETHODIMP OpenDefaultApplication(ICVApplication** ppApplication) override;
    IFACEMETHODIMP GetProfileCount(LONG* pnCount) override;
    IFACEMETHODIMP GetProfile(LONG nIndex, ICVProfile** ppProfile) override;
    IFACEMETHODIMP AddProfile(BSTR szName, ICVProfile** ppProfile) override;
    IFACEMETHODIMP RemoveProfile(ICVProfile* pProfile) override;
    IFACEMETHODIMP OpenProfile(GUID Id, ICVProfile** ppProfile) override;
    IFACEMETHODIMP OpenDefaultProfile(ICVProfile** ppProfile) override;
    IFACEMETHODIMP OpenStore(ICVStore** ppStore) override;
    IFACEMETHODIMP GetSettingSource(EAudioGraphSetting eSetting, EAudioGraphSettingSource* peSource) override;
    IFACEMETHODIMP GetVUMeterEnergy(EAudioGraphSetting eAudioChannel, EAudioGraphSettingDevice eDevice,
                                    float* pfEnergy) override;
    IFACEMETHODIMP GetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                EAudioGraphFormFactorOverride* pAudioGraphFormFactorOverride) override;
    IFACEMETHODIMP SetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                EAudioGraphFormFactorOverride audioGraphFormFactorOverride) override;
    IFACEMETHODIMP RegisterNotificationClient(ICVNotificationClient** ppNotificationClient) override;
    IFACEMETHODIMP UnregisterNotificationClient(ICVNotificationClient** ppNotificationClient) override;
    IFACEMETHODIMP OpenApplicationById(GUID Id, ICVApplication** ppApplication) override;
    IFACEMETHODIMP DuplicateProfile(GUID sourceId, ICVProfile** ppNewProfile) override;
    IFACEMETHODIMP OpenEqPresetStore(BSTR szName, ICVStore** ppStore) override;
    IFACEMETHODIMP AddEqPreset(BSTR szName) override;
    IFACEMETHODIMP GetCaptureEqPresetCount(LONG* plCount) override;
    IFACEMETHODIMP GetCaptureEqPresetName(LONG lIndex, BSTR* pszName) override;
    IFACEMETHODIMP SetCurrentCaptureEqPreset(BSTR szName) override;
    IFACEMETHODIMP GetCurrentCaptureEqPreset(BSTR* pszName) override;
    IFACEMETHODIMP SetUseGlobalProfile(VARIANT_BOOL bUseGlobalProfile) override;
    IFACEMETHODIMP GetUseGlobalProfile(VARIANT_BOOL* pbUseGlobalProfile) override;
    IFACEMETHODIMP AddProfileFromGUID(BSTR szName, GUID Id, ICVProfile** ppProfile) override;
    IFACEMETHODIMP SetGlobalProfile(ICVProfile* pProfile) override;
    IFACEMETHODIMP GetGlobalProfile(ICVProfile** ppProfile) override;
    IFACEMETHODIMP AddApplicationWithId(BSTR szName, GUID Id, ICVApplication** ppApplication) override;
    IFACEMETHODIMP Initialize(BSTR szProductId) override;

private:
    using State = AudioGraphSettings::ControlState;

    // A control whose settings root is missing is made all the same.
    HRESULT FinalConstruct() override;
    void FinalRelease() override { Uninitialize(); }

    // Waits for the callbacks that are running on other threads.
    void Uninitialize();

    std::shared_ptr<State> GetState();
    std::shared_ptr<State> ExchangeState(std::shared_ptr<State> state);

    // The body of a method that needs the settings.
    template <class Body>
    HRESULT WithState(Com::Required pointers, Body&& body)
    {
        return Com::GuardWith(std::weak_ptr(GetState()), pointers, body);
    }

    // ANotificationClient. A change of a device's setting reaches no client.
    void ApplicationAdded(const GUID& appId) override;
    void ApplicationRemoved(const GUID& appId) override;
    void ApplicationChanged(const GUID& appId) override;
    void ApplicationSettingChanged(const GUID& appId, EAudioGraphSetting setting) override;
    void ProfileAdded(const GUID& profileId) override;
    void ProfileRemoved(const GUID& profileId) override;
    void ProfileChanged(const GUID& profileId) override;
    void ProfileSettingChanged(const GUID& profileId, EAudioGraphSetting setting) override;
    void GlobalSettingChanged(EAudioGraphSetting setting) override;
    void StreamAdded(const GUID& appId, std::uint32_t streamId) override;
    void StreamRemoved(const GUID& appId, std::uint32_t streamId) override;

    // AEventMonitorClient
    void SelectionChanged() override;

    std::optional<GUID> GetGlobalProfileId();
    void FireGlobalProfileSelectionChanged(const GUID& profileId);
    void FireStreamListChanged(const GUID& appId);

    // Calls the clients that have the interface, outside the list's lock and with a reference on each.
    template <class Interface = ICVNotificationClient, class Call>
    void Fire(Call&& call);

    // The clients and the product ID outlast each initialisation.
    CClientList<ICVNotificationClient> m_Clients;
    std::wstring m_ProductId;

    CCriticalSection m_StateLock;   // Guards the pointer alone.
    std::shared_ptr<State> m_State; // Null unless initialised.

    AudioGraphSettings::Registry::CNotificationMonitor m_NotificationMonitor;
    AudioGraphSettings::GlobalProfile::Event m_SelectionEvent;
    AudioGraphSettings::GlobalProfile::CEventMonitor m_EventMonitor;
};
