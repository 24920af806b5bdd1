// The two threads of a stream's owner. The watcher brings the marks that other processes raise in the registry into
// the bank. The worker takes the marks that the owner's own reads and writes changed the other way.

#include "persistence/engine/settings_io.h"

#include "foundation/log.h"
#include "foundation/registry_helper.h"

#include <map>
#include <set>

namespace AudioGraphSettings::Registry
{
namespace
{

// How long the worker lets the requests of a burst gather.
constexpr DWORD kBatchDelayMs = 40;

// The pause before the watcher tries again what the system has refused it.
constexpr DWORD kRetryDelayMs = 1000;

// Waits for work, and tells whether to do it. A request to stop comes first, so that no flood can hold it up.
bool WaitForWork(const char* thread, const CHandle& stopEvent, const CHandle& workEvent)
{
    const HANDLE events[] = {stopEvent.Get(), workEvent.Get()};
    const DWORD result = WaitForMultipleObjects(ARRAYSIZE(events), events, FALSE, INFINITE);
    if (result == WAIT_FAILED)
    {
        std::ignore = Common::Error::ReportSystemError(thread, GetLastError(), "WaitForMultipleObjects");
    }
    return result == WAIT_OBJECT_0 + 1;
}

} // namespace

EErrorCode CSettingsIO::StartThreads()
{
    if (!m_Tracking || !m_Tracking->deferred || m_Tracking->stopEvent)
    {
        return REPORT_ERROR(kErr_InvalidOperation);
    }
    RETURN_IF_ERROR(MakeEvent(THIS_FUNCTION, EEventReset::Manual, m_Tracking->stopEvent));
    RETURN_IF_ERROR(MakeEvent(THIS_FUNCTION, EEventReset::Manual, m_Tracking->changeEvent));
    RETURN_IF_ERROR(MakeEvent(THIS_FUNCTION, EEventReset::Automatic, m_Tracking->requestEvent));
    if (!m_Tracking->requests.empty())
    {
        SetEvent(m_Tracking->requestEvent.Get());
    }

    RETURN_IF_ERROR(WatchKey());
    RETURN_IF_ERROR(m_Tracking->worker.Start(THIS_FUNCTION, [this] { return WorkerThread(); }));
    return m_Tracking->watcher.Start(THIS_FUNCTION, [this] { return WatcherThread(); });
}

EErrorCode CSettingsIO::WatchKey()
{
    const LSTATUS status =
        RegNotifyChangeKeyValue(m_Key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_Tracking->changeEvent.Get(), TRUE);
    return status == ERROR_SUCCESS ? kErr_None : REPORT_SYSTEM_ERROR(status, "RegNotifyChangeKeyValue");
}

DWORD CSettingsIO::WatcherThread()
{
    while (WaitForWork(THIS_FUNCTION, m_Tracking->stopEvent, m_Tracking->changeEvent))
    {
        bool watching = false;
        std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [&] { watching = TakeChanges(); });
        if (!watching)
        {
            WaitForSingleObject(m_Tracking->stopEvent.Get(), kRetryDelayMs);
        }
    }
    return 0;
}

// Returns false if the key is left unwatched. The change event then stays signalled, so that the watcher tries again.
bool CSettingsIO::TakeChanges()
{
    const CScopedLock io(m_Tracking->ioLock);
    if (!IsSignalled(m_Tracking->changeEvent))
    {
        return true;
    }
    // Watch again before reading, so that a change made meanwhile signals again.
    ResetEvent(m_Tracking->changeEvent.Get());
    const bool retry = WatchKey() != kErr_None && !Win32Helper::RegistryHelper::IsKeyDeleted(m_Key);
    if (retry)
    {
        SetEvent(m_Tracking->changeEvent.Get());
    }

    for (const EAudioGraphSettingDevice device : kMarkedDevices)
    {
        std::ignore = UpdateModifiedSettings(device);
    }
    return !retry;
}

EErrorCode CSettingsIO::UpdateModifiedSettings(EAudioGraphSettingDevice device)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(GetModifiedKeyName(device, name));
    SettingSet reloaded;
    if (const EErrorCode code = GetModifiedSettingsBitset(m_Key, name, reloaded); code != kErr_None)
    {
        Common::Log::Debug(L"CSettingsIO::UpdateModifiedSettings failed to GetModifiedSettingsBitset (error: %d).",
                           code);
        return code;
    }
    if (reloaded.none() || !m_Tracking)
    {
        return kErr_None;
    }

    for (const SettingTraits& traits : SettingTraitsTable)
    {
        reloaded[traits.id] = reloaded[traits.id] && m_Repository->ReloadSetting(traits.id) == kErr_None;
    }

    const CScopedLock sequence(m_Tracking->sequenceLock);
    SettingSet marks;
    RETURN_IF_ERROR(m_Tracking->bank.GetModified(device, kSetC_Control, marks));
    return m_Tracking->bank.SetModified(device, kSetC_Control, marks | reloaded);
}

void CSettingsIO::PushModifiedRequest(const ModifiedRequest& request)
{
    const CScopedLock queue(m_Tracking->queueLock);
    m_Tracking->requests.push_back(request);
    if (m_Tracking->requests.size() == 1 && m_Tracking->requestEvent)
    {
        SetEvent(m_Tracking->requestEvent.Get());
    }
}

DWORD CSettingsIO::WorkerThread()
{
    while (WaitForWork(THIS_FUNCTION, m_Tracking->stopEvent, m_Tracking->requestEvent) &&
           WaitForSingleObject(m_Tracking->stopEvent.Get(), kBatchDelayMs) == WAIT_TIMEOUT)
    {
        std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [this] { ProcessModifiedRequests(); });
    }
    return 0;
}

void CSettingsIO::ProcessModifiedRequests()
{
    std::vector<ModifiedRequest> requests;
    {
        const CScopedLock queue(m_Tracking->queueLock);
        requests.swap(m_Tracking->requests);
    }

    const CScopedLock io(m_Tracking->ioLock);
    const CMarksMutex::CHold hold(*m_Tracking->marksMutex);

    // A mark that is about to be cleared may by now stand for a newer value, which the watcher has yet to see.
    TakeChanges();

    std::map<EAudioGraphSettingDevice, SettingSet> marks;
    for (const EAudioGraphSettingDevice device : kMarkedDevices)
    {
        marks[device] = GetDeviceModifiedBitset(device);
    }

    std::set<EAudioGraphSettingDevice> changed;
    for (const auto& [id, device, set] : requests)
    {
        if (marks[device][id] != set)
        {
            marks[device][id] = set;
            changed.insert(device);
        }
    }
    for (const EAudioGraphSettingDevice device : changed)
    {
        std::ignore = SetDeviceModifiedBitset(device, marks[device]);
    }
}

} // namespace AudioGraphSettings::Registry
