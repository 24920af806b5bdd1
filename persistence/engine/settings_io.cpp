// The engine's life and its marks. Its threads are in settings_io_threads.cpp, its copies in settings_io_copy.cpp.

#include "persistence/engine/settings_io.h"

#include "foundation/log.h"

namespace AudioGraphSettings::Registry
{

// Off leaves m_Tracking null, which SetModified, GetModifiedSettings and ClearModifiedSettings
// take to mean success with nothing to do. The Mark methods use it unchecked and rely on
// SetModified having tested it.
CSettingsIO::CSettingsIO(std::wstring productId, HKEY key, std::unique_ptr<ASettingsRepository> repository,
                         EChangeTracking tracking, std::shared_ptr<CMarksMutex> marksMutex)
    : CTypedValues("AudioGraphSettings::Registry::CSettingsIO", std::move(productId)), m_Key(key),
      m_Repository(std::move(repository))
{
    if (tracking == EChangeTracking::Off)
    {
        return;
    }
    m_Tracking = std::make_unique<Tracking>();
    m_Tracking->deferred = tracking == EChangeTracking::Deferred;
    // The product ID is taken from the base, because the parameter has been moved from by now.
    m_Tracking->marksMutex = marksMutex ? std::move(marksMutex) : std::make_shared<CMarksMutex>(GetProductId());
    for (const SettingTraits& traits : SettingTraitsTable)
    {
        // SetModified replaces a whole set, so each setting's bit is added to what the earlier
        // ones left. Settings whose state is true start out marked in the bank.
        SettingSet marks;
        std::ignore = m_Tracking->bank.GetModified(traits.device, traits.settingClass, marks);
        std::ignore =
            m_Tracking->bank.SetModified(traits.device, traits.settingClass, marks.set(traits.id, traits.state));
    }
}

CSettingsIO::~CSettingsIO()
{
    if (m_Tracking && m_Tracking->stopEvent)
    {
        // The event comes before the joins, which would otherwise wait for threads not told to
        // stop.
        SetEvent(m_Tracking->stopEvent.Get());
        m_Tracking->watcher.Join();
        m_Tracking->worker.Join();
    }
}

EErrorCode CSettingsIO::GetFirstModifiedSetting(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                                EAudioGraphSetting& id)
{
    SettingSet marks;
    // A pair without a set is no error here: it reads as having no marks.
    if (CModifiedSettingsBank::HasSet(device, settingClass))
    {
        RETURN_IF_ERROR(GetModifiedSettings(device, settingClass, marks));
    }
    std::size_t first = 0;
    while (first < marks.size() && !marks[first])
    {
        ++first;
    }
    id = static_cast<EAudioGraphSetting>(first);
    return kErr_None;
}

EErrorCode CSettingsIO::GetModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                            SettingSet& set)
{
    // Without tracking, set keeps whatever the caller passed in.
    return m_Tracking ? m_Tracking->bank.GetModified(device, settingClass, set) : kErr_None;
}

EErrorCode CSettingsIO::SetModified(EAudioGraphSetting id, bool set)
{
    if (!m_Tracking)
    {
        return kErr_None;
    }
    bool enabled = false;
    RETURN_IF_ERROR(SettingsTraitsProvider::ReadSettingState(id, enabled));
    const SettingTraits& traits = SettingTraitsTable[id];
    // A disabled setting cannot be marked: with set true and enabled false, the request becomes
    // one to clear.
    const ModifiedRequest request = {id, traits.device, set && enabled};

    // Only raising this mark takes the separate path, which leaves the bank alone. Clearing it
    // goes through the test below like any other setting.
    if (id == kSet_SourceAudioMask && request.set)
    {
        return MarkSourceAudioMask();
    }
    if (traits.settingClass == kSetC_Control && std::ranges::count(kMarkedDevices, traits.device) > 0)
    {
        m_Tracking->deferred ? MarkLater(request) : MarkNow(request);
    }
    return kErr_None;
}

EErrorCode CSettingsIO::ClearModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass)
{
    if (!m_Tracking)
    {
        return kErr_None;
    }
    // Taken before sequenceLock, as in MarkNow; the opposite order in one of them could deadlock
    // the two. If the registry write fails, the bank keeps its marks.
    const CMarksMutex::CHold hold(*m_Tracking->marksMutex);
    RETURN_IF_ERROR(SetDeviceModifiedBitset(device, {}));

    const CScopedLock sequence(m_Tracking->sequenceLock);
    std::ignore = m_Tracking->bank.SetModified(device, settingClass, {});
    return kErr_None;
}

EErrorCode CSettingsIO::MarkSourceAudioMask()
{
    constexpr const char* kSetModified = "AudioGraphSettings::Registry::CSettingsIO::SetModified";
    // Held from the read to the write, so that no other holder's mark is lost between them.
    const CMarksMutex::CHold hold(*m_Tracking->marksMutex);

    SettingSet marks;
    EErrorCode code = GetModifiedSettingsBitset(m_Key, kModifiedMonitor, marks);
    if (code == kErr_NotFound || code == kErr_Unavailable)
    {
        Common::Log::Debug(L"%S: Error when GetBitsetValue %s reset mask (error: %d) !", kSetModified, kModifiedMonitor,
                           code);
        // With no stored set to keep, the mark starts a new one. After any other failure nothing
        // is written, since that could wipe out marks that are stored but could not be read.
        marks.reset();
    }
    else if (code != kErr_None)
    {
        Common::Log::Debug(L"%S: Error when GetBitsetValue %s (error: %d) !", kSetModified, kModifiedMonitor, code);
        return code;
    }

    code = SetModifiedSettingsBitset(m_Key, kModifiedMonitor, marks.set(kSet_SourceAudioMask));
    if (code != kErr_None)
    {
        Common::Log::Debug(L"%S: Error when SetBinaryValue %s (error: %d) !", kSetModified, kModifiedMonitor, code);
    }
    return code;
}

void CSettingsIO::MarkNow(const ModifiedRequest& request)
{
    // Also to find the mark raised already: the owner's worker may be about to clear it for the value before.
    const CMarksMutex::CHold hold(*m_Tracking->marksMutex);
    const CScopedLock sequence(m_Tracking->sequenceLock);

    // Both values, every time: the owner clears what it has read of either.
    SettingSet marks = GetDeviceModifiedBitset(request.device);
    // The registry's set is the basis, not the bank's. If it holds 3 and the request sets 5, flip
    // makes marks 3 and 5, and the bank receives both. If 5 is there already, the registry is not
    // written, but the bank still takes over the set.
    if (marks[request.id] != request.set)
    {
        std::ignore = SetDeviceModifiedBitset(request.device, marks.flip(request.id));
    }
    std::ignore = m_Tracking->bank.SetModified(request.device, kSetC_Control, marks);
}

// Compares with the bank alone and does not take the marks mutex here. From a clear bank, setting
// 5 twice and then clearing it queues two requests: the second set changes nothing. One lock
// covers the queue and the bank, so requests are queued in the order in which the bank changes.
void CSettingsIO::MarkLater(const ModifiedRequest& request)
{
    const CScopedLock sequence(m_Tracking->sequenceLock);

    SettingSet marks;
    std::ignore = m_Tracking->bank.GetModified(request.device, kSetC_Control, marks);
    if (marks[request.id] != request.set)
    {
        PushModifiedRequest(request);
        std::ignore = m_Tracking->bank.SetModified(request.device, kSetC_Control, marks.flip(request.id));
    }
}

// A set that cannot be read counts as clear.
SettingSet CSettingsIO::GetDeviceModifiedBitset(EAudioGraphSettingDevice device)
{
    SettingSet marks;
    // A device without a value name reads as clear too.
    if (const wchar_t* name = nullptr; GetModifiedKeyName(device, name) == kErr_None)
    {
        std::ignore = GetModifiedSettingsBitset(m_Key, name, marks);
    }
    return marks;
}

// Replaces the device's whole set. To change one mark, read the set first and hold the marks mutex
// across both steps, as MarkNow does.
EErrorCode CSettingsIO::SetDeviceModifiedBitset(EAudioGraphSettingDevice device, const SettingSet& set)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(GetModifiedKeyName(device, name));
    return SetModifiedSettingsBitset(m_Key, name, set);
}

} // namespace AudioGraphSettings::Registry
