// The control's life and its callbacks. Its other methods are in control_methods.cpp.

#include "automation/controls/control.h"

#include "automation/com/module.h"
#include "automation/controls/client_registration.h"
#include "automation/window/msg_window_store.h"
#include "foundation/scope_exit.h"

using namespace AudioGraphSettings;
using namespace Com;

// Whatever Initialize returns is dropped here, so after a failure the control exists with m_State
// null, and a client can call Initialize again with another product ID.
HRESULT CCVControl::FinalConstruct()
{
    Module::Pin();
    Initialize(nullptr);
    return S_OK;
}

// A null product ID keeps the one from before.
HRESULT CCVControl::Initialize(BSTR szProductId)
{
    // The lambda names its return type because error codes and HRESULTs both leave it, and they
    // would not deduce to one type.
    return Guard({}, [&]() -> Result {
        if (szProductId)
        {
            // This is kept even if a later step fails, so a following call with null tries the
            // same product again.
            m_ProductId = szProductId;
        }
        Uninitialize();
        // A failure below leaves through here. Locals die in reverse order, so hold, declared
        // later, lets delivery go before Uninitialize starts to wait for callbacks.
        CScopeExit undo([this] { Uninitialize(); });

        // Listen first and load then, so that nothing falls between the two. What happens meanwhile waits.
        const CScopedLock hold = m_NotificationMonitor.HoldDelivery();
        RETURN_IF_ERROR(m_NotificationMonitor.Initialize(m_ProductId));
        // The state is filled while no other thread can see it and is published once Open has
        // succeeded, so a call finds either a loaded state or none.
        const auto state = std::make_shared<State>();
        RETURN_IF_FAILED(state->Open(m_ProductId).Get());
        state->route->streams->SetWaitingAnnouncements(
            m_NotificationMonitor.OpenWaitingEvents(Registry::GetEventKindIndex(L"StreamAdded")));

        // This comes before any registration, because handlers such as ApplicationAdded use
        // GetState() without testing it for null.
        ExchangeState(state);
        if (const EErrorCode failure = m_EventMonitor.RegisterClient(this); failure != kErr_None)
        {
            // The monitor has let the control go again, so the undoing must not take it out once more.
            ExchangeState(nullptr);
            // The undoing still runs, but finds no state, so it skips the unregistering and just
            // stops the notification monitor.
            return failure;
        }

        // In this order: a client that hears of a stream still counts the streams as they were.
        m_NotificationMonitor.RegisterClient(this);
        m_NotificationMonitor.RegisterClient(state->route->streams.get());
        // From here on the state stays. The events that waited are let go when hold dies on
        // return, by which time the control and the stream manager are both registered.
        undo.Dismiss();
        return S_OK;
    });
}

// Runs at the start of Initialize, when Initialize fails and on the last release, so it must cope
// with a control that is not initialised or just partly so.
void CCVControl::Uninitialize()
{
    // A callback that we wait for may be making or releasing a control, and with it a window.
    const MsgWindow::CMsgWindowStore::CLoan loan;
    // This copy keeps the stream manager alive while it is being unregistered, and the old state
    // is destroyed outside m_StateLock.
    if (const std::shared_ptr<State> state = GetState())
    {
        std::ignore = m_EventMonitor.UnregisterClient(this);
        m_NotificationMonitor.UnregisterClient(state->route->streams.get());
        m_NotificationMonitor.UnregisterClient(this);
        // This comes after the three removals, since a handler that ran later would dereference a
        // null state.
        ExchangeState(nullptr);
    }
    // This stands outside the test above because Initialize may have started the monitor and then
    // failed before it published a state.
    if (m_NotificationMonitor.Uninitialize() != kErr_None)
    {
        Common::Log::Debug(L"CCVControl::Uninitialize Error on a m_NotificationMonitor.Uninitialize");
    }
}

// Returns a share and not a reference, so the caller's state lives on if another thread replaces
// it a moment later.
std::shared_ptr<ControlState> CCVControl::GetState()
{
    const CScopedLock lock(m_StateLock);
    return m_State;
}

// Hands the old state back, so that if this was the last share, its destruction runs in the caller
// after the lock is released.
std::shared_ptr<ControlState> CCVControl::ExchangeState(std::shared_ptr<State> state)
{
    const CScopedLock lock(m_StateLock);
    return std::exchange(m_State, std::move(state));
}

HRESULT CCVControl::RegisterNotificationClient(ICVNotificationClient** ppNotificationClient)
{
    return RegisterClient(THIS_FUNCTION, m_Clients, ppNotificationClient);
}

HRESULT CCVControl::UnregisterNotificationClient(ICVNotificationClient** ppNotificationClient)
{
    return UnregisterClient(m_Clients, ppNotificationClient);
}

// Works on a copy of the list: a client that a callback adds or removes makes a difference from
// the next Fire on. After the copy is made, the loop uses locals and the caller's arguments,
// because a callback may have released the control.
template <class Interface, class Call>
void CCVControl::Fire(Call&& call)
{
    std::vector<ComPtr<Interface>> clients;
    m_Clients.ForEach([&](ICVNotificationClient& client) {
        if constexpr (std::is_same_v<Interface, ICVNotificationClient>)
        {
            clients.emplace_back(&client);
        }
        else if (ComPtr<Interface> asked; client.QueryInterface(IID_PPV_ARGS(asked.GetAddressOf())) == S_OK && asked)
        {
            // A client without the interface is passed over silently, which is how older clients
            // miss the newer notifications.
            clients.push_back(asked);
        }
    });

    for (ComPtr<Interface>& client : clients)
    {
        std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [&] { call(*client.Get()); });
        // The reference goes right after the client's own call, so that it is not kept alive while
        // the others are being called.
        client.Reset();
    }
}

// The monitor calls these only while the control is initialised.

void CCVControl::ApplicationAdded(const GUID& appId)
{
    // The list is reloaded before the clients hear of it, so one that asks for the applications
    // from its callback gets the new list. If reloading fails, they are told all the same.
    std::ignore = GetState()->applications->Reload();
    Fire([&](ICVNotificationClient& client) { client.ApplicationAdded(appId); });
}

void CCVControl::ApplicationRemoved(const GUID& appId)
{
    std::ignore = GetState()->applications->Reload();
    Fire([&](ICVNotificationClient& client) { client.ApplicationRemoved(appId); });
}

void CCVControl::ApplicationChanged(const GUID& appId)
{
    Fire([&](ICVNotificationClient& client) { client.ApplicationChanged(appId); });
}

void CCVControl::ApplicationSettingChanged(const GUID& appId, EAudioGraphSetting setting)
{
    Fire([&](ICVNotificationClient& client) { client.ApplicationSettingChanged(appId, setting); });
}

void CCVControl::ProfileAdded(const GUID& profileId)
{
    std::ignore = GetState()->profiles->InsertProfileIfMissing(profileId);
    Fire([&](ICVNotificationClient& client) { client.ProfileAdded(profileId); });
}

void CCVControl::ProfileRemoved(const GUID& profileId)
{
    // The profile may have been made again since.
    if (const std::shared_ptr<State> state = GetState(); state->profiles->HasKey(profileId))
    {
        std::ignore = state->profiles->InsertProfileIfMissing(profileId);
    }
    else
    {
        std::ignore = state->applications->ReplaceRemovedProfile(profileId);
        state->profiles->EraseProfileIfDeleted(profileId);
    }
    // This is fired on both paths, so a client can hear of a removal while a profile with that ID
    // exists again.
    Fire([&](ICVNotificationClient& client) { client.ProfileRemoved(profileId); });
}

void CCVControl::ProfileChanged(const GUID& profileId)
{
    Fire([&](ICVNotificationClient& client) { client.ProfileChanged(profileId); });
}

void CCVControl::ProfileSettingChanged(const GUID& profileId, EAudioGraphSetting setting)
{
    Fire([&](ICVNotificationClient& client) { client.ProfileSettingChanged(profileId, setting); });
}

void CCVControl::GlobalSettingChanged(EAudioGraphSetting setting)
{
    Fire([&](ICVNotificationClient& client) { client.GlobalSettingChanged(setting); });
}

// The stream's number is not passed on. Adding and removing look the same to a client, which has
// to ask for the streams again.
void CCVControl::StreamAdded(const GUID& appId, std::uint32_t)
{
    FireStreamListChanged(appId);
}

void CCVControl::StreamRemoved(const GUID& appId, std::uint32_t)
{
    FireStreamListChanged(appId);
}

void CCVControl::FireStreamListChanged(const GUID& appId)
{
    // Both calls are made in one pass, so a client gets the global notice and then the
    // application's before the next client gets either.
    Fire([&](ICVNotificationClient& client) {
        client.GlobalStreamListChanged();
        client.ApplicationStreamListChanged(appId);
    });
}

// The broadcast says nothing about which profile, or even which product.
void CCVControl::SelectionChanged()
{
    // The selection is read afresh, so clients may be told of a profile that was already selected.
    // If it cannot be read, no client is called.
    if (const std::optional<GUID> profileId = GetGlobalProfileId())
    {
        FireGlobalProfileSelectionChanged(*profileId);
    }
}

// Returns the bare ID, so the reference on the profile object is already gone when the clients are
// called.
std::optional<GUID> CCVControl::GetGlobalProfileId()
{
    ComPtr<ICVProfile> profile;
    if (FAILED(GetGlobalProfile(profile.GetAddressOf())))
    {
        Common::Log::Debug(L"CQeltBasicControl::SelectionChanged cannot get the current global profile");
        return std::nullopt;
    }
    GUID id = {};
    if (FAILED(profile->GetId(&id)))
    {
        Common::Log::Debug(L"CQeltBasicControl::SelectionChanged cannot get the  ID of the current global profile");
        return std::nullopt;
    }
    return id;
}

void CCVControl::FireGlobalProfileSelectionChanged(const GUID& profileId)
{
    Fire<ICVNotificationClient2>(
        [&](ICVNotificationClient2& client) { client.GlobalProfileSelectionChanged(profileId); });
}
