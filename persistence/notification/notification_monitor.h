#pragma once

#include "foundation/client_list.h"
#include "foundation/thread.h"
#include "persistence/notification/event_kinds.h"

#include <atomic>
#include <memory>
#include <set>

namespace AudioGraphSettings::Registry
{

// Receives the events of every dispatcher of one product, and hands them to its clients on a thread of its own.
//
// The client list's lock is held throughout the delivery of one event, so that a client is never called once
// UnregisterClient has returned. From inside a call, a client may do anything to the monitor, even destroy it.
class CNotificationMonitor
{
public:
    CNotificationMonitor() = default;
    ~CNotificationMonitor() { std::ignore = Uninitialize(); }

    // Every event that is sent after this has returned is delivered. A failure leaves nothing behind.
    EErrorCode Initialize(const std::wstring& productId);

    // Waits for a delivery on another thread to end, and deletes the client key with the events that are left.
    EErrorCode Uninitialize();

    void RegisterClient(ANotificationClient* client) { m_Clients->Add(client); }
    void UnregisterClient(ANotificationClient* client) { m_Clients->Remove(client); }

    // Events wait while the result lives. Let go of it before Uninitialize.
    CScopedLock HoldDelivery() { return CScopedLock(m_Clients->GetLock()); }

    // A handle of the caller's own, for reading, to the key where the events of the kind (see GetEventKindIndex) wait
    // until they have been delivered. Empty if the monitor has not been initialised, or the key cannot be opened.
    CRegistryKey OpenWaitingEvents(std::size_t kind) const;

private:
    struct Clients : CClientList<ANotificationClient>
    {
        std::atomic<DWORD> callingThread = 0; // The thread that is inside a client, and so holds the lock.
    };

    // All that the thread uses. It shares this, since it outlives a monitor that a client destroys.
    struct Watch
    {
        std::shared_ptr<Clients> clients;
        std::array<CHandle, kEventKinds.size()> changeEvents;
        std::array<CRegistryKey, kEventKinds.size()> kindKeys;
        CHandle stopEvent;
        std::atomic<bool> stopping = false;
    };

    EErrorCode StartWatching(HKEY clientKey);

    static DWORD MonitorThread(const Watch& watch);
    static bool Arm(const Watch& watch, std::size_t kind);
    // Delivers and deletes the kind's events. One that could not be deleted is kept among the undeletable, and not
    // delivered again.
    static void ProcessEvents(const Watch& watch, std::size_t kind, std::set<std::wstring>& undeletable);

    const std::shared_ptr<Clients> m_Clients = std::make_shared<Clients>();
    CRegistryKey m_ClientKey; // Null unless this monitor has made a key. Opened with the right to delete it.
    std::shared_ptr<Watch> m_Watch;
    CThread m_Thread;
};

} // namespace AudioGraphSettings::Registry
