#pragma once

#include "persistence/engine/store_write_mutex.h"
#include "persistence/notification/notification_dispatcher.h"
#include "persistence/scopes/scope_settings.h"

#include <map>

namespace AudioGraphSettings::Registry
{

// Streams and Applications, which every stream of a product uses.
struct StreamKeys
{
    CRegistryKey streams;
    CRegistryKey applications;
};

// One live audio stream: the volatile key Streams\<number>, with its own copy of every setting that applies to it and
// the marks that tell its owner which to reload.
//
// The owner, the audio component that runs the stream, calls Create and Destroy. Everybody else calls Open and Close.
// The callers of one object take turns.
class CStreamSettings final : public CScopeSettings
{
public:
    // The product ID names the settings tree, HKLM\Software\Corvane\CorvaneFXB\<product ID>\CorvaneSettings (an
    // empty one the tree without that level), in which the stream lives, and the mutex of its marks. Streams that are
    // written together share the product's mutex; without one given, the stream opens it.
    explicit CStreamSettings(std::wstring productId, std::shared_ptr<CMarksMutex> marksMutex = {});

    // Below the key Streams.
    static std::wstring GetKeyName(std::uint32_t streamNumber);

    // Takes the first free number from the one given, fills the key from the global, application and profile stores,
    // watches it, and only then announces it. It loads without the store writes' mutex of the product, and then holds
    // it to load again what changes in any process stored meanwhile, and to announce itself; so it may wait for a
    // change. An owner that can neither make nor open the section where the changes are counted holds the mutex from
    // the first load instead. A failure, running out of memory included, leaves no stream key, but keeps a new
    // application entry.
    // The keys are those of the object's own product: the product ID given here only goes to the engine, where nothing
    // uses it, so give the constructor's or call the form without. analogDeviceId is the kind of device that the
    // stream plays to or records from: kSetD_Render, kSetD_RenderCommunication or kSetD_Capture, though any number is
    // stored as given, as kSet_StreamAnalogDeviceId. The file name of exeFullPath, with its extension, names the
    // stream's application.
    EErrorCode Create(const std::wstring& productId, std::uint32_t firstStreamNumber, std::uint32_t analogDeviceId,
                      const std::wstring& exeFullPath);
    EErrorCode Create(std::uint32_t firstStreamNumber, std::uint32_t analogDeviceId, const std::wstring& exeFullPath);

    // Announces the end of the stream and deletes its key, however it was opened. The owner calls it before the object
    // goes: destruction only closes the key, which then stays, as that of an owner that died does.
    void Destroy();

    // A failure, running out of memory included, leaves the object closed. The stream manager hands its own keys to
    // the streams that it opens; without both, a stream opens its own. So it does, as if it had none, when a key below
    // them does not open: an installer may have made Streams or Applications anew since.
    EErrorCode Open(std::uint32_t streamNumber, std::shared_ptr<const StreamKeys> keys = {});
    void Close();

    // The keys that the open stream uses: those that it was given, or its own.
    const std::shared_ptr<const StreamKeys>& GetKeys() const { return m_Keys; }

    std::uint32_t GetStreamId() const { return m_StreamNumber; }
    EErrorCode IsStreamPresent(bool& present) const;

    EErrorCode GetApplicationGUID(GUID& id) override;
    EErrorCode GetDeviceGUID(GUID& id) override;
    EErrorCode SetDeviceGUID(const GUID& id);

    // The profile that governs the stream now.
    EErrorCode GetProfileGUID(GUID& id) override;

    // What that reads, kept for a walk over many streams: the choice of the global profile once for them all, and the
    // profile of an application once for its streams. A read that fails is not kept, so each stream records its own.
    struct ProfileReads
    {
        std::optional<bool> useGlobalProfile;
        std::optional<GUID> globalProfile;
        std::map<std::wstring, GUID> applicationProfiles;
    };
    EErrorCode GetProfileGUID(GUID& id, ProfileReads& reads);

    // For Render, RenderCommunication or Capture: clears the device's set in the key, which holds its Control marks,
    // and the marks of the device and class here. For any other device it clears nothing: kErr_InvalidParameter.
    // A read, and ClearModified without one, clear only the Control mark of a setting of those three devices. The
    // other marks that a new stream starts with stay, but for what this clears: an owner reads kSet_IsActivated itself.
    EErrorCode ClearModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass);

    // The owner calls this with each buffer while sound flows. Once calls no more than 100 ms apart have gone on for
    // over three seconds, a hidden application entry becomes visible and is announced, once in the object's life: a
    // program that only beeps never shows up in a user's list.
    void UpdateApplicationVisibility();

    // Each copies one store into the stream, and marks what it copies. Only a store that does not open fails it.
    EErrorCode ApplyGlobalSettings();
    EErrorCode ApplyApplicationSettings();
    EErrorCode ApplyProfileSettings(const GUID& profileId);
    EErrorCode ApplyCurrentProfileSettings();

private:
    // The bodies of Create and Open. What they throw has undone their work on its way out.
    EErrorCode CreateStream(const std::wstring& productId, std::uint32_t firstStreamNumber,
                            std::uint32_t analogDeviceId, const std::wstring& exeFullPath);
    EErrorCode OpenStream(std::uint32_t streamNumber, std::shared_ptr<const StreamKeys> keys);

    EErrorCode OpenKeys();
    // Opens a key below Streams or Applications. Below keys that were given it records nothing; if it fails there,
    // given becomes false and the stream opens keys of its own, below which it records what OpenSubKey records.
    EErrorCode OpenBelowKeys(bool& given, CRegistryKey StreamKeys::*parent, const std::wstring& name,
                             CRegistryKey& key);
    HKEY GetStreamsKey() const { return m_Keys ? m_Keys->streams.Get() : nullptr; }
    HKEY GetApplicationsKey() const { return m_Keys ? m_Keys->applications.Get() : nullptr; }
    EErrorCode CreateStreamKey(CRegistryKey& key);
    EErrorCode PrepareNewStream(const std::wstring& exeFullPath, bool& entryWasThere);
    EErrorCode LoadNewStream(std::uint32_t analogDeviceId, bool entryWasThere);
    void DeleteStreamKey(); // The key that the store holds, however it was reached. One with subkeys stays.
    // From the loads to the announcement: takes the mutex, and loads again what the changes counted since stored.
    EErrorCode CatchUp(CStoreWriteMutex& writes, std::int64_t loadedAfter, std::optional<CProductMutex::CHold>& hold);
    // Loads those settings again from the stores that govern the stream now. Of the values, it records nothing.
    EErrorCode LoadAgain(const SettingSet& settings);
    std::wstring GetApplicationPath() const;
    // Copies the settings of the source from the scope's store: all of them, or again only those given.
    EErrorCode LoadLayer(const std::wstring& scopePath, EAudioGraphSettingSource source,
                         const SettingSet* again = nullptr);

    const std::shared_ptr<CMarksMutex> m_MarksMutex;
    std::uint32_t m_StreamNumber = 0;
    GUID m_ApplicationId = {};
    std::wstring m_ApplicationName;

    CNotificationDispatcher m_Dispatcher; // Without a key in a stream that uses the given keys: it sends nothing.
    std::shared_ptr<const StreamKeys> m_Keys;
    CRegistryKey m_ApplicationEntry;

    bool m_VisibilityDone = false;
    DWORD m_LastCallTick = 0;
    DWORD m_RunStartTick = 0;
};

} // namespace AudioGraphSettings::Registry
