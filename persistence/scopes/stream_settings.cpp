/*
 * Makes, opens and removes the registry key of one stream, and fills its store from the global
 * settings, those of its application and those of the governing profile. Create claims a number,
 * prepares the key, loads the three layers, catches up with changes made meanwhile, and only then
 * starts the threads and announces the stream; scope exits undo the key on failure. Open attaches
 * to an existing key and learns from its store which application it belongs to. Destroy announces
 * the removal and deletes the key, whereas Close only lets go of the handles.
 */
#include "persistence/scopes/stream_settings.h"

#include "foundation/log.h"
#include "foundation/registry_delete.h"
#include "foundation/scope_exit.h"
#include "persistence/engine/settings_root.h"
#include "persistence/engine/store_write_mutex.h"
#include "persistence/scopes/application_settings.h"
#include "persistence/scopes/profile_selection.h"
#include "persistence/scopes/profile_settings.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{
namespace
{

constexpr wchar_t kDeviceIdValue[] = L"DeviceId";

// Both are in milliseconds of GetTickCount. Calls at most 100 ms apart form one run, and a run
// must last longer than 3000 ms to make the application visible.
constexpr DWORD kLongestPauseMs = 100;
constexpr DWORD kVisibleAfterMs = 3000;

bool HasSettingOf(EAudioGraphSettingSource source, const SettingSet& settings)
{
    return std::ranges::any_of(SettingTraitsTable, [&](const SettingTraits& traits) {
        return traits.source == source && settings[traits.id];
    });
}

// With its extension, without drive or folder.
std::wstring GetFileName(std::wstring_view path)
{
    if (path.size() >= 2 && path[1] == L':')
    {
        path.remove_prefix(2);
    }
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole rest is kept.
    // C:\Apps\player.exe gives player.exe, and so does C:player.exe, as the drive has been cut off
    // above.
    return std::wstring(path.substr(path.find_last_of(L"\\/") + 1));
}

} // namespace

// The mutex is made with GetProductId(), because the parameter has been moved into the base by
// then. A mutex that is passed in is shared with its other holders.
CStreamSettings::CStreamSettings(std::wstring productId, std::shared_ptr<CMarksMutex> marksMutex)
    : CScopeSettings("AudioGraphSettings::Registry::CStreamSettings", std::move(productId)),
      m_MarksMutex(marksMutex ? std::move(marksMutex) : std::make_shared<CMarksMutex>(GetProductId()))
{
}

EErrorCode CStreamSettings::Create(std::uint32_t firstStreamNumber, std::uint32_t analogDeviceId,
                                   const std::wstring& exeFullPath)
{
    return Create({}, firstStreamNumber, analogDeviceId, exeFullPath);
}

EErrorCode CStreamSettings::Create(const std::wstring& productId, std::uint32_t firstStreamNumber,
                                   std::uint32_t analogDeviceId, const std::wstring& exeFullPath)
{
    // The scope exits in CreateStream have already run when an exception gets here, so a half-made
    // stream is undone in that case too.
    return Common::Error::ContainExceptions(
        THIS_FUNCTION, [&] { return CreateStream(productId, firstStreamNumber, analogDeviceId, exeFullPath); });
}

EErrorCode CStreamSettings::CreateStream(const std::wstring& productId, std::uint32_t firstStreamNumber,
                                         std::uint32_t analogDeviceId, const std::wstring& exeFullPath)
{
    m_StreamNumber = firstStreamNumber;
    CScopeExit close([this] { Close(); });
    RETURN_IF_ERROR(OpenKeys());
    CRegistryKey key;
    RETURN_IF_ERROR(CreateStreamKey(key));
    // Declared after close, so it runs before it: DeleteStreamKey needs the handle in m_Store,
    // which Close releases.
    CScopeExit deleteKey([this] { DeleteStreamKey(); });

    // The argument productId goes only to this engine; the keys and the mutex are found with
    // GetProductId(). The threads wait for StartThreads below.
    m_Store.Open(productId, std::move(key), EChangeTracking::Deferred, m_MarksMutex);
    bool entryWasThere = false;
    RETURN_IF_ERROR(PrepareNewStream(exeFullPath, entryWasThere));

    // The loads go without the store writes' mutex, which the stream then holds to load again what the changes made
    // meanwhile stored, before its threads watch it, and to announce itself: so a change in any process comes before
    // the loads, or is loaded again, or finds the stream announced and reaches it. Where the changes cannot be
    // counted, the stream holds the mutex from its first load instead, and no change comes between.
    CStoreWriteMutex writes(GetProductId());
    const std::optional<std::int64_t> changesBefore = writes.GetChanges().Begin();
    // Declared at this level so that the mutex, once taken, is kept until StreamAdded has
    // returned.
    std::optional<CProductMutex::CHold> hold;
    if (!changesBefore)
    {
        hold.emplace(writes);
    }
    RETURN_IF_ERROR(LoadNewStream(analogDeviceId, entryWasThere));
    if (changesBefore)
    {
        RETURN_IF_ERROR(CatchUp(writes, *changesBefore, hold));
    }
    // The engine exists here, as PrepareNewStream writes the application's name through it and
    // fails without one.
    RETURN_IF_ERROR(m_Store.GetEngine()->StartThreads());
    m_Dispatcher.StreamAdded(m_ApplicationId, m_StreamNumber);

    deleteKey.Dismiss();
    close.Dismiss();
    return kErr_None;
}

void CStreamSettings::Destroy()
{
    // The key tells whether a stream is held, so a second Destroy, or one after Close, announces
    // and deletes nothing. The announcement comes before Close, which replaces the dispatcher.
    if (m_Store.GetKey())
    {
        m_Dispatcher.StreamRemoved(m_ApplicationId, m_StreamNumber);
        DeleteStreamKey();
    }
    Close();
}

EErrorCode CStreamSettings::Open(std::uint32_t streamNumber, std::shared_ptr<const StreamKeys> keys)
{
    return Common::Error::ContainExceptions(THIS_FUNCTION, [&] { return OpenStream(streamNumber, std::move(keys)); });
}

EErrorCode CStreamSettings::OpenStream(std::uint32_t streamNumber, std::shared_ptr<const StreamKeys> keys)
{
    m_StreamNumber = streamNumber;
    CScopeExit close([this] { Close(); });
    // Given keys are used only if both handles are there. OpenBelowKeys clears this flag when it
    // turns to the stream's own keys, and the later lookup then starts with those.
    bool given = keys && keys->streams && keys->applications;
    if (given)
    {
        m_Keys = std::move(keys);
    }
    else
    {
        RETURN_IF_ERROR(OpenKeys());
    }
    CRegistryKey key;
    RETURN_IF_ERROR(OpenBelowKeys(given, &StreamKeys::streams, GetKeyName(m_StreamNumber), key));
    m_Store.Open(GetProductId(), std::move(key), EChangeTracking::Immediate, m_MarksMutex);

    std::wstring name;
    RETURN_IF_ERROR(ReadWholeSetting(*this, kSet_StreamApplicationName, name));
    // Cuts the text at its first null character; without one, find gives npos and the whole text
    // stays.
    m_ApplicationName = name.substr(0, name.find(L'\0'));
    // The name comes out of the registry and is used as the name of a key next, so it has to pass
    // this check first.
    RETURN_IF_ERROR(CheckKeyName(m_ApplicationName));
    RETURN_IF_ERROR(OpenBelowKeys(given, &StreamKeys::applications, m_ApplicationName, m_ApplicationEntry));
    RETURN_IF_ERROR(GetGuidValue(m_ApplicationEntry.Get(), kAppIdValue, m_ApplicationId));

    close.Dismiss();
    return kErr_None;
}

void CStreamSettings::Close()
{
    // The store goes first, which stops its threads before the other handles are released. The
    // stream number and the application's identifier keep their values.
    m_Store.Close();
    m_ApplicationEntry.Reset();
    m_Keys.reset();
    m_Dispatcher = CNotificationDispatcher();
    m_ApplicationName.clear();
}

EErrorCode CStreamSettings::IsStreamPresent(bool& present) const
{
    CRegistryKey key;
    // A missing key is an answer here, not an error. On another failure present is not written.
    const EErrorCode code = OpenSubKey(GetStreamsKey(), GetKeyName(m_StreamNumber).c_str(), key);
    if (code != kErr_None && code != kErr_NotFound)
    {
        Common::Log::Debug(L"Error when open regkey %ld (error: %d) !", m_StreamNumber, code);
        return code;
    }
    present = code == kErr_None;
    return kErr_None;
}

EErrorCode CStreamSettings::GetApplicationGUID(GUID& id)
{
    id = m_ApplicationId;
    return kErr_None;
}

EErrorCode CStreamSettings::GetDeviceGUID(GUID& id)
{
    return GetGuidValue(m_Store.GetKey(), kDeviceIdValue, id);
}

EErrorCode CStreamSettings::SetDeviceGUID(const GUID& id)
{
    return SetStringValue(m_Store.GetKey(), kDeviceIdValue, id);
}

EErrorCode CStreamSettings::GetProfileGUID(GUID& id)
{
    // An empty ProfileReads makes this call read everything afresh.
    ProfileReads reads;
    return GetProfileGUID(id, reads);
}

EErrorCode CStreamSettings::GetProfileGUID(GUID& id, ProfileReads& reads)
{
    // Calls that share one ProfileReads, even for different streams, read the flag and the global
    // profile once, and the profile of an application once for each name. Nothing in it expires,
    // so it is to be used for one round of lookups and not kept.
    if (!reads.useGlobalProfile)
    {
        bool useGlobalProfile = false;
        RETURN_IF_ERROR(GetOptionalFlag(GetApplicationsKey(), kUseGlobalProfileValue, useGlobalProfile));
        reads.useGlobalProfile = useGlobalProfile;
    }
    if (*reads.useGlobalProfile)
    {
        if (!reads.globalProfile)
        {
            RETURN_IF_ERROR(ReadGlobalProfileId(GetProductId(), GetApplicationsKey(), id));
            reads.globalProfile = id;
        }
        id = *reads.globalProfile;
        return kErr_None;
    }
    if (const auto kept = reads.applicationProfiles.find(m_ApplicationName); kept != reads.applicationProfiles.end())
    {
        id = kept->second;
        return kErr_None;
    }
    // A failed read returns before anything is kept, so the next call with the same reads tries
    // again.
    RETURN_IF_ERROR(GetGuidValue(m_ApplicationEntry.Get(), kProfileIdValue, id));
    reads.applicationProfiles.emplace(m_ApplicationName, id);
    return kErr_None;
}

EErrorCode CStreamSettings::ClearModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass)
{
    return Forward(__func__, [&](CSettingsIO& engine) { return engine.ClearModifiedSettings(device, settingClass); });
}

void CStreamSettings::UpdateApplicationVisibility()
{
    if (m_VisibilityDone)
    {
        return;
    }
    const DWORD now = GetTickCount();
    // Calls at ticks 5000, 5090, 5180 and so on are one run that began at 5000; the call at 8060
    // is the first more than 3000 later and goes on. A gap of 101 begins a new run. The
    // differences are unsigned, so they stay right when the tick count wraps to 0.
    if (now - std::exchange(m_LastCallTick, now) > kLongestPauseMs)
    {
        m_RunStartTick = now;
    }
    if (now - m_RunStartTick <= kVisibleAfterMs)
    {
        return;
    }

    Common::Log::Debug(L"TimeDiff: %li", now - m_RunStartTick);
    // Set before the registry is touched, so the steps below run at most once for this object.
    m_VisibilityDone = true;
    bool visible = false;
    std::ignore = GetOptionalFlag(m_ApplicationEntry.Get(), kVisibilityValue, visible);
    // An application that is visible already is not announced again.
    if (!visible)
    {
        std::ignore = SetDwValue(m_ApplicationEntry.Get(), kVisibilityValue, 1);
        m_Dispatcher.ApplicationAdded(m_ApplicationId);
    }
}

EErrorCode CStreamSettings::ApplyGlobalSettings()
{
    return LoadLayer(kGlobalControlKey, kSetS_Global);
}

EErrorCode CStreamSettings::ApplyApplicationSettings()
{
    // An empty name would make a path that ends in a bare backslash and names no application's
    // entry.
    if (m_ApplicationName.empty())
    {
        return REPORT_ERROR(kErr_InvalidOperation);
    }
    return LoadLayer(GetApplicationPath(), kSetS_Application);
}

EErrorCode CStreamSettings::ApplyProfileSettings(const GUID& profileId)
{
    return LoadLayer(CProfileSettings::GetPath(profileId), kSetS_Profile);
}

EErrorCode CStreamSettings::ApplyCurrentProfileSettings()
{
    GUID profileId = {};
    RETURN_IF_ERROR(GetProfileGUID(profileId));
    return ApplyProfileSettings(profileId);
}

EErrorCode CStreamSettings::OpenKeys()
{
    CRegistryKey clients;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), kNotificationClientsKey, clients));
    m_Dispatcher = CNotificationDispatcher(std::move(clients));

    CRegistryKey root;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), {}, root));
    // A new object takes the place of the old one, so keys that a caller gave and may share are
    // not altered. It is filled through this pointer because m_Keys points to a const one.
    auto keys = std::make_shared<StreamKeys>();
    m_Keys = keys;
    RETURN_IF_ERROR(OpenSubKey(root.Get(), kApplicationsKey, keys->applications));
    return OpenSubKey(root.Get(), kStreamsKey, keys->streams);
}

// Whatever kept the key from opening below the given keys, a stream without them would have recorded the same.
EErrorCode CStreamSettings::OpenBelowKeys(bool& given, CRegistryKey StreamKeys::*parent, const std::wstring& name,
                                          CRegistryKey& key)
{
    if (given)
    {
        key = OpenSubKeyQuietly(((*m_Keys).*parent).Get(), name.c_str());
        if (key)
        {
            return kErr_None;
        }
        // The given keys are dropped for the rest of this opening, not just for this name. The
        // attempt above was quiet; the one below decides the result.
        given = false;
        RETURN_IF_ERROR(OpenKeys());
    }
    return OpenSubKey(((*m_Keys).*parent).Get(), name.c_str(), key);
}

EErrorCode CStreamSettings::CreateStreamKey(CRegistryKey& key)
{
    // Creating the key is what claims the number, so two streams that try the same one cannot both
    // get it. With 5 and 6 taken, a start at 5 ends with 7 in m_StreamNumber.
    for (;; ++m_StreamNumber)
    {
        // A volatile key is not saved to disk, so one that is left over does not outlast a
        // restart.
        const EErrorCode code =
            CreateSubKey(GetStreamsKey(), GetKeyName(m_StreamNumber).c_str(), REG_OPTION_VOLATILE, key);
        if (code != kErr_AlreadyExists)
        {
            return code;
        }
    }
}

EErrorCode CStreamSettings::PrepareNewStream(const std::wstring& exeFullPath, bool& entryWasThere)
{
    for (const EAudioGraphSettingDevice device : {kSetD_Render, kSetD_Capture, kSetD_RenderCommunication})
    {
        const wchar_t* name = nullptr;
        RETURN_IF_ERROR(GetModifiedKeyName(device, name));
        std::ignore = SetModifiedSettingsBitset(m_Store.GetKey(), name, {});
    }
    std::ignore = SetModifiedSettingsBitset(m_Store.GetKey(), kModifiedMonitor, {});

    m_ApplicationName = GetFileName(exeFullPath);
    // OpenStream finds the application's entry through this value, so a failure to write it ends
    // the creation, unlike a failure with the marks above.
    RETURN_IF_ERROR(WriteSetting(kSet_StreamApplicationName, m_ApplicationName));
    const EErrorCode created = CreateApplicationKey(GetProductId(), GetApplicationsKey(),
                                                    {.exeName = m_ApplicationName, .exeFullPath = exeFullPath},
                                                    m_ApplicationEntry, m_ApplicationId);
    // An entry left by an earlier stream of the same application is fine, but the caller must know
    // of it to read the identifier again.
    RETURN_IF_ERROR(AllowExisting(created));
    entryWasThere = created == kErr_AlreadyExists;
    return kErr_None;
}

EErrorCode CStreamSettings::LoadNewStream(std::uint32_t analogDeviceId, bool entryWasThere)
{
    RETURN_IF_ERROR(ApplyGlobalSettings());
    RETURN_IF_ERROR(ApplyApplicationSettings());
    if (entryWasThere)
    {
        // Another stream was making the entry. Its store comes last, so only now is its identifier sure to be there.
        RETURN_IF_ERROR(GetGuidValue(m_ApplicationEntry.Get(), kAppIdValue, m_ApplicationId));
    }
    RETURN_IF_ERROR(ApplyCurrentProfileSettings());
    std::ignore = WriteSetting(kSet_StreamAnalogDeviceId, static_cast<std::int32_t>(analogDeviceId));
    return kErr_None;
}

void CStreamSettings::DeleteStreamKey()
{
    // A visitor's handle lacks the right to delete, so it is opened anew as itself: not by its name, which may be
    // another stream's by now, or lead elsewhere through a link in place of Streams.
    CRegistryKey key;
    // This has to come before m_Store closes, because the empty name is resolved against the
    // store's own handle.
    std::ignore = RegOpenKeyExW(m_Store.GetKey(), L"", 0, DELETE | KEY_WOW64_64KEY, key.Put());
    m_Store.Close(); // Stops the threads that watch it.
    if (key)
    {
        DeleteOpenKey(key.Get());
    }
}

// A change of a few settings is loaded again under the mutex, as that takes a few calls. After one that may have
// changed any, the stream loads everything again without the mutex and looks again, so that choices and births do not
// queue behind each other's loads; only when such changes keep coming does it load under the mutex at last.
EErrorCode CStreamSettings::CatchUp(CStoreWriteMutex& writes, std::int64_t loadedAfter,
                                    std::optional<CProductMutex::CHold>& hold)
{
    constexpr int kLooks = 3;
    // The first two looks may load without the mutex; the third loads under it, whatever has
    // changed, so the loop ends after three loads at most.
    for (int look = 1;; ++look)
    {
        // The hold belongs to CreateStream and is still in place on a successful return, so no
        // store write comes between the last load and the announcement.
        hold.emplace(writes);
        // Taken under the mutex and before the load, so a change made during that load counts as
        // later and turns up at the next look. If no count can be had, the next look covers the
        // older span again.
        const std::int64_t now = writes.GetChanges().Begin().value_or(loadedAfter);
        const SettingSet changed = writes.GetChanges().ChangedSince(loadedAfter);
        if (!changed.all() || look == kLooks)
        {
            return LoadAgain(changed);
        }
        hold.reset();
        RETURN_IF_ERROR(LoadAgain(changed));
        loadedAfter = now;
    }
}

EErrorCode CStreamSettings::LoadAgain(const SettingSet& settings)
{
    RETURN_IF_ERROR(LoadLayer(kGlobalControlKey, kSetS_Global, &settings));
    RETURN_IF_ERROR(LoadLayer(GetApplicationPath(), kSetS_Application, &settings));
    // Finding the profile takes registry reads, which are spared if none of its settings changed.
    // Otherwise it is looked up again, since the choice of profile may itself have changed.
    if (!HasSettingOf(kSetS_Profile, settings))
    {
        return kErr_None;
    }
    GUID profileId = {};
    RETURN_IF_ERROR(GetProfileGUID(profileId));
    return LoadLayer(CProfileSettings::GetPath(profileId), kSetS_Profile, &settings);
}

std::wstring CStreamSettings::GetApplicationPath() const
{
    return kApplicationsKey + (L'\\' + m_ApplicationName);
}

EErrorCode CStreamSettings::LoadLayer(const std::wstring& scopePath, EAudioGraphSettingSource source,
                                      const SettingSet* again)
{
    // Without a set to load again, every bit is set and the whole layer is loaded.
    const SettingSet settings = again ? *again : SettingSet().set();
    // Leaving here spares opening a store from which nothing is wanted.
    if (!HasSettingOf(source, settings))
    {
        return kErr_None;
    }
    CRegistryKey store;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), scopePath + L'\\' + kStoreKey, store));
    // A load again records nothing: the first recorded what it found wrong with the values.
    std::optional<Common::Error::CSilence> silence;
    if (again)
    {
        // It lasts to the end of the method and so covers the load below, but not the opening
        // above, whose failure is still recorded.
        silence.emplace();
    }
    return Forward(__func__, [&](CSettingsIO& engine) {
        // What happens to single values does not affect the result: the layer counts as loaded
        // once its store is open and there is an engine.
        CSettingsIO::LoadParametersFromKey(engine, store.Get(), source, settings);
        return kErr_None;
    });
}

// Other programs write the number as a signed one.
std::wstring CStreamSettings::GetKeyName(std::uint32_t streamNumber)
{
    // Stream 5 gives "5", and 4294967295 gives "-1".
    return std::to_wstring(static_cast<std::int32_t>(streamNumber));
}

} // namespace AudioGraphSettings::Registry
