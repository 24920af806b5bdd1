/*
 * Sends each notification to the listening clients by writing event keys into the registry. The
 * public methods differ only in the kind that they look up at compile time and the arguments that
 * they pass on to Send. Send has CreateEventKeys make one key for each client that it can reach,
 * and then writes the values. The client names come from ListClients, which answers from
 * m_ClientNames, if there is one, for as long as its watch stays quiet. A client that fails is
 * skipped, and the caller is not told.
 */
#include "persistence/notification/notification_dispatcher.h"

#include "foundation/registry_helper.h"
#include "foundation/scope_exit.h"
#include "foundation/subkey_listing.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{
namespace
{

// In one call where that works. Otherwise in two, so that the record names the key that is at fault.
EErrorCode OpenKindKey(HKEY clients, const std::wstring& clientName, const wchar_t* kindName, CRegistryKey& kind)
{
    kind = OpenSubKeyQuietly(clients, (clientName + L'\\' + kindName).c_str());
    if (kind)
    {
        return kErr_None;
    }
    CRegistryKey client;
    // These calls can also succeed, if the key has appeared since the first try; then kind is
    // filled as usual.
    RETURN_IF_ERROR(OpenSubKey(clients, clientName.c_str(), client));
    return OpenSubKey(client.Get(), kindName, kind);
}

} // namespace

void CNotificationDispatcher::ApplicationAdded(const GUID& appId)
{
    Send(GetEventKind(L"ApplicationAdded"), appId);
}

void CNotificationDispatcher::ApplicationRemoved(const GUID& appId)
{
    Send(GetEventKind(L"ApplicationRemoved"), appId);
}

void CNotificationDispatcher::ApplicationChanged(const GUID& appId)
{
    Send(GetEventKind(L"ApplicationChanged"), appId);
}

void CNotificationDispatcher::ApplicationSettingChanged(const GUID& appId, EAudioGraphSetting setting)
{
    Send(GetEventKind(L"ApplicationSettingChanged"), appId, setting);
}

void CNotificationDispatcher::ProfileAdded(const GUID& profileId)
{
    Send(GetEventKind(L"ProfileAdded"), profileId);
}

void CNotificationDispatcher::ProfileRemoved(const GUID& profileId)
{
    Send(GetEventKind(L"ProfileRemoved"), profileId);
}

void CNotificationDispatcher::ProfileChanged(const GUID& profileId)
{
    Send(GetEventKind(L"ProfileChanged"), profileId);
}

void CNotificationDispatcher::ProfileSettingChanged(const GUID& profileId, EAudioGraphSetting setting)
{
    Send(GetEventKind(L"ProfileSettingChanged"), profileId, setting);
}

void CNotificationDispatcher::GlobalSettingChanged(EAudioGraphSetting setting)
{
    // This kind has a null idName, so the GUID passed here is not written.
    Send(GetEventKind(L"GlobalSettingChanged"), GUID{}, setting);
}

void CNotificationDispatcher::DeviceSettingChanged(const GUID& deviceId, EAudioGraphSetting setting)
{
    Send(GetEventKind(L"DeviceSettingChanged"), deviceId, setting);
}

void CNotificationDispatcher::StreamAdded(const GUID& appId, std::uint32_t streamId)
{
    Send(GetEventKind(L"StreamAdded"), appId, streamId);
}

void CNotificationDispatcher::StreamRemoved(const GUID& appId, std::uint32_t streamId)
{
    Send(GetEventKind(L"StreamRemoved"), appId, streamId);
}

void CNotificationDispatcher::Send(const EventKind& kind, const GUID& id, DWORD number) const
{
    // The keys for all clients exist before the first value is written, so a monitor may find an
    // event still incomplete. ReadEvent then returns false, and the later write signals again. The
    // handles close after the loop, while the keys stay for the monitors to delete.
    for (const CRegistryKey& event : CreateEventKeys(kind.keyName))
    {
        if (kind.idName)
        {
            std::ignore = SetStringValue(event.Get(), kind.idName, id);
        }
        if (kind.numberName)
        {
            std::ignore = SetDwValue(event.Get(), kind.numberName, number);
        }
    }
}

std::vector<CRegistryKey> CNotificationDispatcher::CreateEventKeys(const wchar_t* kindName) const
{
    std::vector<CRegistryKey> events;
    // The vector stands outside the contained block, so the keys made before an exception still
    // reach Send and get their values.
    std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [&] {
        std::vector<std::wstring> clientNames;
        // A failed listing is recorded but does not end the send: the loop runs over whatever
        // names were collected, perhaps none.
        if (!ListClients(clientNames))
        {
            std::ignore = REPORT_ERROR(kErr_CannotOpen);
        }
        // Reserved before any key is made, so that push_back cannot run out of memory and drop an
        // event that already exists.
        events.reserve(clientNames.size());

        // One name serves all clients while it is free. On a clash CreateCounterKey replaces it in
        // place, and the clients after that get the new one.
        std::wstring eventName = ReadCounterName();
        for (const std::wstring& clientName : clientNames)
        {
            CRegistryKey kind;
            CRegistryKey event;
            if (OpenKindKey(m_Clients.Get(), clientName, kindName, kind) == kErr_None &&
                CreateCounterKey(kind.Get(), eventName, event) == kErr_None)
            {
                events.push_back(std::move(event));
            }
        }
    });
    return events;
}

bool CNotificationDispatcher::ListClients(std::vector<std::wstring>& names) const
{
    if (!m_ClientNames)
    {
        return SnapshotSubKeyNames(m_Clients.Get(), names) == ERROR_SUCCESS;
    }
    ClientNames& known = *m_ClientNames;
    // Held through the walk and the copy, so that no other thread sharing the names sees them half
    // listed.
    const CScopedLock lock(known.lock);
    // A quiet watch means that the names of the last complete walk still hold, and the registry
    // need not be walked again.
    if (!known.watch.IsQuiet())
    {
        // Armed before the walk, so that a key which comes or goes during it makes the next send walk again. A walk
        // that fails or runs out of memory may leave the names partly listed: then the next send walks again too.
        std::ignore = known.watch.Arm(m_Clients.Get());
        CScopeExit disarm([&] { known.watch.Disarm(); });
        if (SnapshotSubKeyNames(m_Clients.Get(), known.names) != ERROR_SUCCESS)
        {
            return false;
        }
        disarm.Dismiss();
    }
    // The caller gets a copy, so it can go through the clients after the lock is released.
    names = known.names;
    return true;
}

} // namespace AudioGraphSettings::Registry
