#pragma once

#include "foundation/critical_section.h"
#include "foundation/thread.h"
#include "persistence/engine/marks_mutex.h"
#include "persistence/engine/modified_settings_bank.h"
#include "persistence/engine/settings.h"
#include "persistence/engine/settings_repository.h"

#include <memory>

namespace AudioGraphSettings::Registry
{

// Whether an engine keeps the marks of modified settings: a write raises a setting's mark, and a read clears it.
enum class EChangeTracking
{
    Off,       // The stored scopes.
    Immediate, // Somebody else's stream: each mark goes to the registry at once.
    Deferred,  // The stream's owner, on an audio thread: a worker thread takes the marks there in batches.
};

// The engine under every scope: it serves the setting values of one registry key. CSettingsIOFactory makes it.
//
// Any thread may call an engine that does not track. The callers of one that does take turns.
class CSettingsIO final : public CTypedValues<CSettingsIO, ASettings>
{
public:
    // The key stays the caller's, and must outlive the engine.
    CSettingsIO(std::wstring productId, HKEY key, std::unique_ptr<ASettingsRepository> repository,
                EChangeTracking tracking, std::shared_ptr<CMarksMutex> marksMutex);

    // Waits for the threads. Marks that are still queued are dropped.
    ~CSettingsIO() override;

    // A new engine counts every setting as modified, so that the owner of a new stream applies them all.
    EErrorCode GetFirstModifiedSetting(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                       EAudioGraphSetting& id) override;
    EErrorCode GetModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                   SettingSet& set) override;
    EErrorCode ClearModified(EAudioGraphSetting id) override { return SetModified(id, false); }
    EErrorCode SetModified(EAudioGraphSetting id, bool set);

    // Clears the device's marks in the registry, and those of the device and class in the bank.
    EErrorCode ClearModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass);

    // Starts the two threads of a deferred engine. No change of the key after this goes unseen.
    EErrorCode StartThreads();

    // Adds those of the device's marks in the registry whose settings can be read to the bank.
    EErrorCode UpdateModifiedSettings(EAudioGraphSettingDevice device);

    // The two copies take the enabled Control settings of one source, and go on after one that fails.
    // The first answers with the first failure, and tells whether it wrote anything. The second only logs them.
    static EErrorCode SaveParametersToKey(ASettings& from, HKEY target, EAudioGraphSettingSource source,
                                          bool* wroteAny = nullptr);
    static void LoadParametersFromKey(ASettings& target, HKEY from, EAudioGraphSettingSource source,
                                      const SettingSet& mask);

private:
    friend CTypedValues;

    // A mark that is to change in the registry.
    struct ModifiedRequest
    {
        EAudioGraphSetting id;
        EAudioGraphSettingDevice device;
        bool set;
    };

    // All that tracking needs. Most engines go without: each profile has one for every EQ preset.
    struct Tracking
    {
        bool deferred = false;

        // The locks, in the order in which they are taken.
        CCriticalSection ioLock;                 // Keeps the passes of the watcher and the worker apart.
        std::shared_ptr<CMarksMutex> marksMutex; // Around each read, change and write of a set in the registry.
        CCriticalSection sequenceLock;           // Around each read, change and write of a set in the bank.
        CModifiedSettingsBank bank;
        CCriticalSection queueLock; // Guards the requests.

        std::vector<ModifiedRequest> requests;
        CHandle requestEvent;
        CHandle changeEvent; // Stays signalled until a thread takes the changes, under the I/O lock.
        CHandle stopEvent;
        CThread worker;
        CThread watcher;
    };

    template <class Value>
    EErrorCode Write(EAudioGraphSetting id, Value value)
    {
        RETURN_IF_ERROR(m_Repository->WriteSetting(id, value));
        std::ignore = SetModified(id, true);
        return kErr_None;
    }

    template <class Out>
    EErrorCode Read(EAudioGraphSetting id, Out& out)
    {
        // The watcher must not bring in the mark of a newer value between the read and the clearing.
        std::optional<CScopedLock> sequence;
        if (m_Tracking && m_Tracking->deferred)
        {
            sequence.emplace(m_Tracking->sequenceLock);
        }
        RETURN_IF_ERROR(m_Repository->ReadSetting(id, out));
        std::ignore = SetModified(id, false);
        return kErr_None;
    }

    EErrorCode MarkSourceAudioMask();
    void MarkNow(const ModifiedRequest& request);
    void MarkLater(const ModifiedRequest& request);
    void PushModifiedRequest(const ModifiedRequest& request);
    SettingSet GetDeviceModifiedBitset(EAudioGraphSettingDevice device);
    EErrorCode SetDeviceModifiedBitset(EAudioGraphSettingDevice device, const SettingSet& set);

    DWORD WatcherThread();
    DWORD WorkerThread();
    EErrorCode WatchKey();
    bool TakeChanges();
    void ProcessModifiedRequests();

    const HKEY m_Key;
    const std::unique_ptr<ASettingsRepository> m_Repository;
    std::unique_ptr<Tracking> m_Tracking; // Null with tracking off.
};

} // namespace AudioGraphSettings::Registry
