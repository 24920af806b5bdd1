#pragma once

#include "foundation/critical_section.h"
#include "foundation/log.h"
#include "persistence/engine/store_write_mutex.h"
#include "persistence/scopes/stream_settings.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace AudioGraphSettings
{

// The live streams of one product. Any thread may call it. A stream that fails never fails a walk over the others.
//
// The events for the coming and the going of a stream can overtake each other, so each is only a reason to look: a
// stream is live as long as its key exists.
//
// A stream announces itself under the store writes' mutex, once it has loaded its stores and loaded again what changed
// meanwhile. So a change that holds the mutex finds each stream that announced itself before it, here or among the
// announcements that wait for the monitor, which keeps them until it has delivered them here. Each stream thus ends
// with what a change stored, whether it loaded after the change, loaded it again, or was reached by it.
class CStreamManager final : public ANotificationClient
{
public:
    // Opens the streams that exist. One that does not open is left out.
    static EErrorCode Initialize(const std::wstring& productId, std::shared_ptr<CStreamManager>& manager);

    explicit CStreamManager(std::wstring productId);

    // The key where this manager's announcements of new streams wait for the monitor: see OpenWaitingEvents. Set
    // once, before any other thread uses the manager. Without it, a change reaches only the streams delivered here.
    void SetWaitingAnnouncements(CRegistryKey waiting) { m_WaitingAnnouncements = std::move(waiting); }

    EErrorCode AddStream(std::uint32_t number);
    void StreamAdded(const GUID& appId, std::uint32_t number) override;
    void StreamRemoved(const GUID& appId, std::uint32_t number) override;

    LONG GetStreamCount(EAudioGraphSettingDevice device);

    // Counts only the streams that play.
    LONG GetStreamCountApplication(const GUID& appId);

    // The highest level of the channel among the streams of the device, and never less than the meter's floor.
    float GetVUMeterEnergy(EAudioGraphSetting channel, EAudioGraphSettingDevice device);

    // These make streams load their profile again: all, those that the profile governs, or those of an application.
    // Each stream decides what it loads, and loads it, under the store writes' mutex, which the caller must not hold.
    void ApplyCurrentProfileSettings();
    void ApplyProfileSettings(const GUID& profileId);
    void ApplyProfileToApplication(const GUID& appId);

    // The GUID by which the scope of that source governs streams. The global scope has none, and governs them all.
    static EErrorCode GetScopeId(ASettings& settings, EAudioGraphSettingSource source, GUID& id);
    static EErrorCode GetScopeId(Registry::CStreamSettings& stream, EAudioGraphSettingSource source,
                                 Registry::CStreamSettings::ProfileReads& reads, GUID& id)
    {
        return source == kSetS_Profile ? stream.GetProfileGUID(id, reads) : GetScopeId(stream, source, id);
    }

    // Copies a value into every stream that the scope governs.
    template <class Value>
    void WriteSetting(EAudioGraphSettingSource source, const GUID& scopeId, EAudioGraphSetting id, Value value)
    {
        const CScopedLock lock(m_Lock);
        std::optional<Registry::CMarksMutex::CHold> hold; // Taken at the first stream, for them all.
        Registry::CStreamSettings::ProfileReads reads;
        ForEachStreamToChange([&](Registry::CStreamSettings& stream) {
            if (!hold)
            {
                hold.emplace(*m_MarksMutex);
            }
            GUID streamScopeId = {};
            if (GetScopeId(stream, source, reads, streamScopeId) != kErr_None ||
                (streamScopeId == scopeId && stream.WriteSetting(id, value) != kErr_None))
            {
                Common::Log::Debug(
                    L"AudioGraphSettings::CStreamManager::WriteSetting Error on WriteSetting on an stream object");
            }
        });
    }

    // Shared with every process of the product. Taken before the lock.
    Registry::CStoreWriteMutex& GetStoreWriteMutex() { return m_StoreWriteMutex; }

    using Visit = std::function<void(Registry::CStreamSettings&)>;

    // In ascending order of their numbers, with the lock held throughout. Only the streams whose announcement has been
    // delivered: a client that hears of a stream still counts the streams as they were.
    void ForEachStream(const Visit& visit);

    // The same, for a change: also the streams whose announcement waits for the monitor.
    void ForEachStreamToChange(const Visit& visit);

    // The same, but with the store writes' mutex and then the lock held for one stream at a time. A stream that comes
    // during the walk is left out, as one that came after it would be.
    void ForEachStreamInTurn(const Visit& visit);

private:
    EErrorCode FillStreamList();
    bool HasKey(std::uint32_t number) const;
    void DropDeletedStreams();
    void AddWaitingStreams();
    void Walk(bool waitingToo, const Visit& visit);

    const std::wstring m_ProductId;
    const std::shared_ptr<Registry::CMarksMutex> m_MarksMutex;
    Registry::CStoreWriteMutex m_StoreWriteMutex;
    CCriticalSection m_Lock; // Guards what follows, and every call into a stream.
    std::shared_ptr<const Registry::StreamKeys> m_Keys = std::make_shared<Registry::StreamKeys>();
    std::map<std::uint32_t, std::unique_ptr<Registry::CStreamSettings>> m_Streams;

    // The numbers whose end was announced while their key existed, in the map yet or not. Either the owner is about to
    // delete that key, or the announcement was for an earlier stream of the number.
    std::set<std::uint32_t> m_Leaving;

    CRegistryKey m_WaitingAnnouncements;
    std::set<std::wstring> m_ReadAnnouncements; // Those waiting that have been read, so that none is read twice.
    std::set<std::uint32_t> m_Waiting;          // In the map, from an announcement that waits for the monitor.
};

} // namespace AudioGraphSettings
