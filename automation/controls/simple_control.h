#pragma once

#include "automation/com/dispatch.h"
#include "automation/controls/simple_event_relay.h"

// A smaller front over a basic control of its own, on the settings root without a product ID. Its "current profile" is
// the profile of the application entry "Default". Any thread may call it.
class CCVSimpleControl final : public Com::CObject<Com::CDispatch<ICVSimpleControl>, CSimpleEventRelay>
{
public:
    IFACEMETHODIMP GetStreamCount(LONG* pnCount) override;
    IFACEMETHODIMP GetProfileCount(LONG* pnCount) override;
    IFACEMETHODIMP GetProfile(LONG nIndex, ICVProfile** ppProfile) override;
    IFACEMETHODIMP AddProfile(BSTR szName, ICVProfile** ppProfile) override;
    IFACEMETHODIMP RemoveProfile(ICVProfile* pProfile) override;
    IFACEMETHODIMP OpenProfile(GUID Id, ICVProfile** ppProfile) override;
    IFACEMETHODIMP OpenDefaultProfile(ICVProfile** ppProfile) override;
    IFACEMETHODIMP OpenCurrentProfile(ICVProfile** ppProfile) override;
    IFACEMETHODIMP SetCurrentProfile(ICVProfile* pProfile) override;
    IFACEMETHODIMP OpenStore(ICVStore** ppStore) override;
    IFACEMETHODIMP GetSettingSource(EAudioGraphSetting eSetting, EAudioGraphSettingSource* peSource) override;
    IFACEMETHODIMP GetVUMeterEnergy(EAudioGraphSetting eAudioChannel, EAudioGraphSettingDevice eDevice,
                                    float* pfEnergy) override;
    IFACEMETHODIMP GetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                EAudioGraphFormFactorOverride* pAudioGraphFormFactorOverride) override;
    IFACEMETHODIMP SetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                EAudioGraphFormFactorOverride audioGraphFormFactorOverride) override;
    IFACEMETHODIMP RegisterNotificationClient(ICVSimpleNotificationClient** ppNotificationClient) override;
    IFACEMETHODIMP UnregisterNotificationClient(ICVSimpleNotificationClient** ppNotificationClient) override;
    IFACEMETHODIMP DuplicateProfile(GUID sourceId, ICVProfile** ppNewProfile) override;
    IFACEMETHODIMP AddProfileFromGUID(BSTR szName, GUID Id, ICVProfile** ppProfile) override;

private:
    HRESULT FinalConstruct() override;

    // Once this has returned, no client is called any more.
    void FinalRelease() override;

    ComPtr<ICVControl> m_Inner;

    // What the inner control calls in place of this object. That takes references on its clients from its own thread,
    // which could revive this object as it dies, or put off its death until after its owner has freed the clients.
    ComPtr<ICVNotificationClient> m_Listener;
};
