#pragma once

#include "automation/com/com_object.h"
#include "foundation/client_list.h"

#include <CorvaneFXBSettingsControl.h>

#include <memory>

// The face that turns the callbacks of a basic control into those of a simple control's clients. They are called with
// their list's lock held and without a reference; one may register, unregister or release the control from there.
class CSimpleEventRelay : public ICVNotificationClient
{
public:
    struct Audience
    {
        explicit Audience(ICVControl& source) : control(source) {}

        ICVControl& control; // Without a reference: it outlives the callbacks that it makes.
        CClientList<ICVSimpleNotificationClient> clients;
    };

    IFACEMETHODIMP GlobalSettingChanged(EAudioGraphSetting setting) final;
    IFACEMETHODIMP ApplicationChanged(GUID appId) final;
    IFACEMETHODIMP ProfileAdded(GUID profileId) final;
    IFACEMETHODIMP ProfileRemoved(GUID profileId) final;
    IFACEMETHODIMP ProfileChanged(GUID profileId) final;
    IFACEMETHODIMP ProfileSettingChanged(GUID profileId, EAudioGraphSetting setting) final;

    IFACEMETHODIMP GlobalStreamListChanged() final { return S_OK; }
    IFACEMETHODIMP ApplicationAdded(GUID) final { return S_OK; }
    IFACEMETHODIMP ApplicationRemoved(GUID) final { return S_OK; }
    IFACEMETHODIMP ApplicationSettingChanged(GUID, EAudioGraphSetting) final { return S_OK; }
    IFACEMETHODIMP ApplicationStreamListChanged(GUID) final { return S_OK; }

protected:
    IUnknown* Match(REFIID iid) { return iid == __uuidof(ICVNotificationClient) ? this : nullptr; }

    std::shared_ptr<Audience> m_Audience;

private:
    template <class... Arguments>
    HRESULT Relay(HRESULT (ICVSimpleNotificationClient::*callback)(Arguments...), Arguments... arguments);
};
