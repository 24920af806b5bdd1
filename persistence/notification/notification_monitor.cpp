#include "persistence/notification/notification_monitor.h"

#include "foundation/registry_delete.h"
#include "foundation/registry_helper.h"
#include "foundation/scope_exit.h"
#include "persistence/engine/settings_root.h"

#include <bitset>
#include <set>

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{
namespace
{

// The pause before the thread tries again what the system has refused it.
constexpr DWORD kRetryDelayMs = 1000;

// Deletes an event with whatever a peer has put below it. Gives ERROR_SUCCESS once it is gone, also if another thread
// or process was first, or if it went with its kind key, as when a client uninitialises the monitor from its call.
LSTATUS DeleteEvent(HKEY kindKey, const wchar_t* name)
{
    const LSTATUS status = DeleteTree(kindKey, name);
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED ? ERROR_SUCCESS : status;
}

} // namespace

EErrorCode CNotificationMonitor::Initialize(const std::wstring& productId)
{
    std::ignore = Uninitialize();

    CRegistryKey clients;
    RETURN_IF_ERROR(OpenSettingsSubKey(productId, kNotificationClientsKey, clients));
    std::wstring name = ReadCounterName();
    CRegistryKey client;
    RETURN_IF_ERROR(CreateCounterKey(clients.Get(), name, client));

    CScopeExit deleteKey([&] { DeleteOpenTree(client.Get()); });
    RETURN_IF_ERROR(StartWatching(client.Get()));
    deleteKey.Dismiss();
    m_ClientKey = std::move(client);
    return kErr_None;
}

EErrorCode CNotificationMonitor::StartWatching(HKEY clientKey)
{
    constexpr const char* kInitialize = "AudioGraphSettings::Registry::CNotificationMonitor::Initialize";

    const auto watch = std::make_shared<Watch>();
    watch->clients = m_Clients;
    RETURN_IF_ERROR(MakeEvent(kInitialize, EEventReset::Manual, watch->stopEvent));
    for (std::size_t kind = 0; kind < kEventKinds.size(); ++kind)
    {
        RETURN_IF_ERROR(CreateSubKey(clientKey, kEventKinds[kind].keyName, REG_OPTION_VOLATILE, watch->kindKeys[kind]));
        RETURN_IF_ERROR(MakeEvent(kInitialize, EEventReset::Automatic, watch->changeEvents[kind]));
    }
    RETURN_IF_ERROR(m_Thread.Start(kInitialize, [watch] { return MonitorThread(*watch); }));
    m_Watch = watch;
    return kErr_None;
}

EErrorCode CNotificationMonitor::Uninitialize()
{
    if (const std::shared_ptr<Watch> watch = std::move(m_Watch))
    {
        watch->stopping = true;
        SetEvent(watch->stopEvent.Get());

        // A thread that was started inside this very call may be waiting for the call to end. It ends by itself.
        if (m_Clients->callingThread == GetCurrentThreadId())
        {
            m_Thread.Detach();
        }
        m_Thread.Join();
    }
    if (!m_ClientKey)
    {
        return kErr_None;
    }

    // Through the handle that made it: a link in place of NotificationClients, then or since, leads it nowhere else.
    const CRegistryKey client = std::move(m_ClientKey);
    const LSTATUS status = DeleteOpenTree(client.Get());
    return status == ERROR_SUCCESS ? kErr_None : REPORT_SYSTEM_ERROR(status, nullptr);
}

CRegistryKey CNotificationMonitor::OpenWaitingEvents(std::size_t kind) const
{
    CRegistryKey waiting;
    if (!m_Watch)
    {
        return waiting;
    }
    // Anew as itself, not by name: the monitor's handle is the key that it watches.
    if (const LSTATUS status =
            RegOpenKeyExW(m_Watch->kindKeys.at(kind).Get(), L"", 0, KEY_READ | KEY_WOW64_64KEY, waiting.Put());
        status != ERROR_SUCCESS)
    {
        std::ignore = REPORT_SYSTEM_ERROR(status, "RegOpenKeyExW");
    }
    return waiting;
}

DWORD CNotificationMonitor::MonitorThread(const Watch& watch)
{
    std::array<HANDLE, 1 + kEventKinds.size()> events = {watch.stopEvent.Get()};
    std::ranges::transform(watch.changeEvents, events.begin() + 1, &CHandle::Get);

    // The kinds that nothing watches, and so may hold events. At first that is all of them.
    auto unwatched = std::bitset<kEventKinds.size()>().set();
    std::array<std::set<std::wstring>, kEventKinds.size()> undeletable;
    while (!watch.stopping)
    {
        for (std::size_t kind = 0; kind < kEventKinds.size(); ++kind)
        {
            if (unwatched[kind])
            {
                // Watch before reading, so that an event that comes meanwhile signals again.
                unwatched[kind] = !Arm(watch, kind);
                std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION,
                                                               [&] { ProcessEvents(watch, kind, undeletable[kind]); });
            }
        }

        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                                    unwatched.any() ? kRetryDelayMs : INFINITE);
        if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + events.size())
        {
            unwatched.set(result - WAIT_OBJECT_0 - 1);
        }
        else if (result == WAIT_FAILED)
        {
            std::ignore = REPORT_SYSTEM_ERROR(GetLastError(), "WaitForMultipleObjects");
            if (WaitForSingleObject(watch.stopEvent.Get(), kRetryDelayMs) != WAIT_TIMEOUT)
            {
                break;
            }
        }
    }
    return 0;
}

// Returns false if it is worth another try. A key that was deleted from outside never comes back.
bool CNotificationMonitor::Arm(const Watch& watch, std::size_t kind)
{
    const LSTATUS status =
        RegNotifyChangeKeyValue(watch.kindKeys[kind].Get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                watch.changeEvents[kind].Get(), TRUE);
    return status == ERROR_SUCCESS || status == ERROR_KEY_DELETED;
}

void CNotificationMonitor::ProcessEvents(const Watch& watch, std::size_t kind, std::set<std::wstring>& undeletable)
{
    // An event that comes or goes during the walk can hide another, but it also signals for the next walk.
    const HKEY kindKey = watch.kindKeys[kind].Get();
    DWORD count = 0;
    DWORD nameCapacity = 0;
    std::vector<std::wstring> names;
    if (!watch.stopping && GetSubKeysInfo(kindKey, count, nameCapacity) == kErr_None)
    {
        std::ignore = GetSubKeyNames(kindKey, count, nameCapacity, names);
    }
    names.erase(std::unique(names.begin(), names.end()), names.end());

    // An event is remembered until its key is gone. The walk can miss a key, so one that it did not list is looked up.
    std::erase_if(undeletable, [&](const std::wstring& name) {
        CRegistryKey event;
        return std::ranges::find(names, name) == names.end() &&
               TryOpenSubKey(kindKey, name.c_str(), event) == kErr_None && !event;
    });

    const EventKind& eventKind = kEventKinds[kind];
    for (const std::wstring& name : names)
    {
        GUID id = {};
        DWORD number = 0;
        if (watch.stopping || undeletable.contains(name) || !ReadEvent(kindKey, name.c_str(), eventKind, id, number))
        {
            continue;
        }

        // Unlike an event that waits for a value, this one can never become sound.
        if (eventKind.numberIsSetting && number >= kSet_NumSettings)
        {
            std::ignore = REPORT_ERROR(kErr_OutOfBounds, L"%s %lu", eventKind.numberName, number);
        }
        else
        {
            watch.clients->ForEach([&](ANotificationClient& client) {
                // The client before this one may have uninitialised the monitor.
                if (!watch.stopping)
                {
                    watch.clients->callingThread = GetCurrentThreadId();
                    std::ignore =
                        Common::Error::ContainExceptions(THIS_FUNCTION, [&] { eventKind.deliver(client, id, number); });
                    watch.clients->callingThread = 0;
                }
            });
        }
        if (const LSTATUS status = DeleteEvent(kindKey, name.c_str()); status != ERROR_SUCCESS)
        {
            std::ignore = REPORT_SYSTEM_ERROR(status, "RegDeleteTreeW");
            undeletable.insert(name);
        }
    }
}

} // namespace AudioGraphSettings::Registry
