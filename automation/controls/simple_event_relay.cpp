#include "automation/controls/simple_event_relay.h"

template <class... Arguments>
HRESULT CSimpleEventRelay::Relay(HRESULT (ICVSimpleNotificationClient::*callback)(Arguments...), Arguments... arguments)
{
    // The copy lets the walk finish if a client destroys this object.
    return Com::Guard({}, [&, audience = m_Audience] {
        audience->clients.ForEach([&](ICVSimpleNotificationClient& client) { (client.*callback)(arguments...); });
        return S_OK;
    });
}

HRESULT CSimpleEventRelay::GlobalSettingChanged(EAudioGraphSetting setting)
{
    return Relay(&ICVSimpleNotificationClient::GlobalSettingChanged, setting);
}

// For any application, not only for "Default": existing clients take it as the cue to read the current profile.
HRESULT CSimpleEventRelay::ApplicationChanged(GUID appId)
{
    ComPtr<ICVApplication> application;
    RETURN_IF_FAILED(m_Audience->control.OpenApplicationById(appId, application.GetAddressOf()));
    ComPtr<ICVProfile> profile;
    RETURN_IF_FAILED(application->GetProfile(profile.GetAddressOf()));
    GUID profileId = {};
    RETURN_IF_FAILED(profile->GetId(&profileId));
    return Relay(&ICVSimpleNotificationClient::CurrentProfileChanged, profileId);
}

HRESULT CSimpleEventRelay::ProfileAdded(GUID profileId)
{
    return Relay(&ICVSimpleNotificationClient::ProfileAdded, profileId);
}

HRESULT CSimpleEventRelay::ProfileRemoved(GUID profileId)
{
    return Relay(&ICVSimpleNotificationClient::ProfileRemoved, profileId);
}

HRESULT CSimpleEventRelay::ProfileChanged(GUID profileId)
{
    return Relay(&ICVSimpleNotificationClient::ProfileChanged, profileId);
}

HRESULT CSimpleEventRelay::ProfileSettingChanged(GUID profileId, EAudioGraphSetting setting)
{
    return Relay(&ICVSimpleNotificationClient::ProfileSettingChanged, profileId, setting);
}
