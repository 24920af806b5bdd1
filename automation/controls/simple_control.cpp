/*
 * Offers a smaller interface over a full control, which it creates through COM and keeps in
 * m_Inner. Calls on settings and profiles go straight to that control, and the current profile is
 * the one of its default application. Notifications take another path: a listener registered with
 * the inner control shares an Audience with this object, and the simple clients are listed there.
 * FinalConstruct sets up this chain, and FinalRelease cuts it at the listener before it empties
 * the list.
 */
#include "automation/controls/simple_control.h"

#include "automation/controls/client_registration.h"
#include "automation/window/msg_window_store.h"
#include "foundation/log.h"

namespace
{

// Any change of the client list waits for a callback, which may be making or releasing a control and so its window.
using CWindowLockLoan = MsgWindow::CMsgWindowStore::CLoan;

// Makes the relay an object that COM can count. It has its own share of the audience, so a
// callback still under way finds the list even if the control is going.
class CListener final : public Com::CObject<CSimpleEventRelay>
{
public:
    explicit CListener(std::shared_ptr<Audience> audience) { m_Audience = std::move(audience); }
};

} // namespace

HRESULT CCVSimpleControl::FinalConstruct()
{
    // A failure here leaves m_Listener and m_Audience null, which is what FinalRelease tests for.
    RETURN_IF_FAILED(
        CoCreateInstance(__uuidof(CVControl), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(m_Inner.GetAddressOf())));
    m_Audience = std::make_shared<Audience>(*m_Inner.Get());
    m_Listener = Com::Make<CListener>(m_Audience).Get();
    // Registering takes no reference, so m_Listener has to keep the listener alive until it is
    // unregistered. If this fails, so does the making of the control.
    return m_Inner->RegisterNotificationClient(m_Listener.GetAddressOf());
}

void CCVSimpleControl::FinalRelease()
{
    if (!m_Listener)
    {
        Common::Log::Debug(L"CQeltSimpleControl::FinalRelease Error on a m_NotificationDispatcher.Uninitialize");
        return;
    }
    // This comes first so that no new event sets out for the listener. One already under way may
    // still hold a reference to it.
    m_Inner->UnregisterNotificationClient(m_Listener.GetAddressOf());
    const CWindowLockLoan loan;
    // After this, a late callback finds no client to call, so the clients may go once the control
    // is released.
    m_Audience->clients.Clear();
}

HRESULT CCVSimpleControl::GetStreamCount(LONG* pnCount)
{
    // The arguments are not checked here or in the other methods that just forward. The inner
    // control does that, and its result is returned as it is.
    return m_Inner->GetStreamCount(pnCount);
}

HRESULT CCVSimpleControl::GetProfileCount(LONG* pnCount)
{
    return m_Inner->GetProfileCount(pnCount);
}

HRESULT CCVSimpleControl::GetProfile(LONG nIndex, ICVProfile** ppProfile)
{
    // Clients get the inner control's own profile objects, not wrappers, so these can be handed
    // back to RemoveProfile or SetCurrentProfile unchanged.
    return m_Inner->GetProfile(nIndex, ppProfile);
}

HRESULT CCVSimpleControl::AddProfile(BSTR szName, ICVProfile** ppProfile)
{
    return m_Inner->AddProfile(szName, ppProfile);
}

HRESULT CCVSimpleControl::RemoveProfile(ICVProfile* pProfile)
{
    return m_Inner->RemoveProfile(pProfile);
}

HRESULT CCVSimpleControl::OpenProfile(GUID Id, ICVProfile** ppProfile)
{
    return m_Inner->OpenProfile(Id, ppProfile);
}

HRESULT CCVSimpleControl::OpenDefaultProfile(ICVProfile** ppProfile)
{
    return m_Inner->OpenDefaultProfile(ppProfile);
}

HRESULT CCVSimpleControl::OpenCurrentProfile(ICVProfile** ppProfile)
{
    // This interface shows no applications, so the default one is opened just for this call and
    // let go on return.
    ComPtr<ICVApplication> application;
    RETURN_IF_FAILED(m_Inner->OpenDefaultApplication(application.GetAddressOf()));
    return application->GetProfile(ppProfile);
}

HRESULT CCVSimpleControl::SetCurrentProfile(ICVProfile* pProfile)
{
    ComPtr<ICVApplication> application;
    RETURN_IF_FAILED(m_Inner->OpenDefaultApplication(application.GetAddressOf()));
    // Sets the profile on the same application that OpenCurrentProfile asks, so the two agree. The
    // inner control's global profile is a separate matter.
    return application->SetProfile(pProfile);
}

HRESULT CCVSimpleControl::OpenStore(ICVStore** ppStore)
{
    return m_Inner->OpenStore(ppStore);
}

HRESULT CCVSimpleControl::GetSettingSource(EAudioGraphSetting eSetting, EAudioGraphSettingSource* peSource)
{
    return m_Inner->GetSettingSource(eSetting, peSource);
}

HRESULT CCVSimpleControl::GetVUMeterEnergy(EAudioGraphSetting eAudioChannel, EAudioGraphSettingDevice eDevice,
                                           float* pfEnergy)
{
    return m_Inner->GetVUMeterEnergy(eAudioChannel, eDevice, pfEnergy);
}

HRESULT CCVSimpleControl::GetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                       EAudioGraphFormFactorOverride* pAudioGraphFormFactorOverride)
{
    return m_Inner->GetCorvaneFormFactorOverride(bstrMMDeviceId, pAudioGraphFormFactorOverride);
}

HRESULT CCVSimpleControl::SetCorvaneFormFactorOverride(BSTR bstrMMDeviceId,
                                                       EAudioGraphFormFactorOverride audioGraphFormFactorOverride)
{
    return m_Inner->SetCorvaneFormFactorOverride(bstrMMDeviceId, audioGraphFormFactorOverride);
}

HRESULT CCVSimpleControl::RegisterNotificationClient(ICVSimpleNotificationClient** ppNotificationClient)
{
    const CWindowLockLoan loan;
    // These clients have a different interface from the inner control's, so they go into the
    // audience's list and are not passed on to m_Inner.
    return Com::RegisterClient(THIS_FUNCTION, m_Audience->clients, ppNotificationClient);
}

HRESULT CCVSimpleControl::UnregisterNotificationClient(ICVSimpleNotificationClient** ppNotificationClient)
{
    const CWindowLockLoan loan;
    return Com::UnregisterClient(m_Audience->clients, ppNotificationClient);
}

HRESULT CCVSimpleControl::DuplicateProfile(GUID sourceId, ICVProfile** ppNewProfile)
{
    return m_Inner->DuplicateProfile(sourceId, ppNewProfile);
}

HRESULT CCVSimpleControl::AddProfileFromGUID(BSTR szName, GUID Id, ICVProfile** ppProfile)
{
    // The caller supplies the ID here, while AddProfile leaves it to the inner control to make
    // one.
    return m_Inner->AddProfileFromGUID(szName, Id, ppProfile);
}
