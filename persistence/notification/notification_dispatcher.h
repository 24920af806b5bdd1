#pragma once

#include "foundation/critical_section.h"
#include "foundation/subkey_watch.h"
#include "persistence/notification/event_kinds.h"

#include <memory>
#include <vector>

namespace AudioGraphSettings::Registry
{

// Sends each event that it is called with to every monitor of every process, its own included. A monitor that is
// registered throughout the call gets it exactly once. Failures are recorded; the sender never learns of them.
// Any thread may call it.
class CNotificationDispatcher final : public ANotificationClient
{
public:
    // Takes the open NotificationClients key. Without one it allocates nothing.
    explicit CNotificationDispatcher(CRegistryKey clients = {})
        : m_Clients(std::move(clients)), m_ClientNames(m_Clients ? std::make_unique<ClientNames>() : nullptr)
    {
    }

    void ApplicationAdded(const GUID& appId) override;
    void ApplicationRemoved(const GUID& appId) override;
    void ApplicationChanged(const GUID& appId) override;
    void ApplicationSettingChanged(const GUID& appId, EAudioGraphSetting setting) override;
    void ProfileAdded(const GUID& profileId) override;
    void ProfileRemoved(const GUID& profileId) override;
    void ProfileChanged(const GUID& profileId) override;
    void ProfileSettingChanged(const GUID& profileId, EAudioGraphSetting setting) override;
    void GlobalSettingChanged(EAudioGraphSetting setting) override;
    void DeviceSettingChanged(const GUID& deviceId, EAudioGraphSetting setting) override;
    void StreamAdded(const GUID& appId, std::uint32_t streamId) override;
    void StreamRemoved(const GUID& appId, std::uint32_t streamId) override;

private:
    void Send(const EventKind& kind, const GUID& id, DWORD number = 0) const;

    // One new event key for each client that can take one.
    std::vector<CRegistryKey> CreateEventKeys(const wchar_t* kindName) const;

    // False if the keys cannot be listed. Records nothing.
    bool ListClients(std::vector<std::wstring>& names) const;

    // The names of the client keys, walked again only after a key came or went.
    struct ClientNames
    {
        CCriticalSection lock; // Guards what follows. Taken only to walk or copy the names.
        CSubKeyWatch watch;
        std::vector<std::wstring> names;
    };

    CRegistryKey m_Clients;
    std::unique_ptr<ClientNames> m_ClientNames;
};

} // namespace AudioGraphSettings::Registry
