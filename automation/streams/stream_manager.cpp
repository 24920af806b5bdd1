/*
 * Keeps the open settings of a product's live streams in a map by number, and walks that map to
 * count, measure or change them. The map is filled from the existing keys at the start and by
 * StreamAdded later, while ForEachStreamToChange also opens streams whose announcement still
 * waits. StreamRemoved marks a number, and the entry goes once its key is gone, which
 * DropDeletedStreams and the walks check. Walks and notifications run with m_Lock held, and where
 * the store writes' mutex is needed too, it is taken first.
 */
#include "automation/streams/stream_manager.h"

#include "foundation/subkey_listing.h"
#include "persistence/engine/settings_root.h"
#include "persistence/notification/event_kinds.h"

#include <cwchar>

using namespace Win32Helper::RegistryHelper;
using AudioGraphSettings::Registry::CStreamSettings;

namespace AudioGraphSettings
{
namespace
{

// Logs the message, if one is given, for a stream that does not say.
std::optional<EAudioGraphSettingDevice> GetDevice(CStreamSettings& stream, const wchar_t* failure = nullptr)
{
    std::int32_t device = 0;
    if (stream.ReadSetting(kSet_StreamAnalogDeviceId, device) != kErr_None)
    {
        Common::Log::Debug(failure);
        return std::nullopt;
    }
    return static_cast<EAudioGraphSettingDevice>(device);
}

bool IsInScope(CStreamSettings& stream, EAudioGraphSettingSource source, const GUID& scopeId)
{
    GUID id = {};
    return CStreamManager::GetScopeId(stream, source, id) == kErr_None && id == scopeId;
}

} // namespace

EErrorCode CStreamManager::Initialize(const std::wstring& productId, std::shared_ptr<CStreamManager>& manager)
{
    // Built aside and handed over only when complete, so a failure leaves the caller's pointer as
    // it was. The keys must be in place before FillStreamList, which lists from them.
    auto made = std::make_shared<CStreamManager>(productId);
    auto keys = std::make_shared<Registry::StreamKeys>();
    RETURN_IF_ERROR(Registry::OpenSettingsSubKey(productId, Registry::kStreamsKey, keys->streams));
    // Without it here, each stream opens the key itself, and records why it cannot.
    keys->applications = Registry::OpenSettingsSubKeyQuietly(productId, Registry::kApplicationsKey);
    made->m_Keys = std::move(keys);
    RETURN_IF_ERROR(made->FillStreamList());
    manager = std::move(made);
    return kErr_None;
}

// Members are initialised in the order of their declaration, so m_ProductId has already taken the
// string. The mutexes therefore read the member, since the parameter has been moved from.
CStreamManager::CStreamManager(std::wstring productId)
    : m_ProductId(std::move(productId)), m_MarksMutex(std::make_shared<Registry::CMarksMutex>(m_ProductId)),
      m_StoreWriteMutex(m_ProductId)
{
}

EErrorCode CStreamManager::FillStreamList()
{
    std::vector<std::wstring> names;
    RETURN_IF_ERROR(ListSubKeys(m_Keys->streams.Get(), names));
    for (const std::wstring& name : names)
    {
        std::ignore = AddStream(static_cast<std::uint32_t>(std::wcstol(name.c_str(), nullptr, 10)));
    }
    return kErr_None;
}

EErrorCode CStreamManager::AddStream(std::uint32_t number)
{
    // StreamAdded and AddWaitingStreams come here with the lock held, so it has to let the same
    // thread take it again.
    const CScopedLock lock(m_Lock);
    if (m_Streams.contains(number))
    {
        return REPORT_ERROR(kErr_AlreadyExists);
    }
    auto settings = std::make_unique<CStreamSettings>(m_ProductId, m_MarksMutex);
    RETURN_IF_ERROR(settings->Open(number, m_Keys));
    m_Keys = settings->GetKeys(); // If the stream had to open keys of its own, they are newer, and serve the next too.
    m_Streams.emplace(number, std::move(settings));
    return kErr_None;
}

// A stream that was opened while its announcement waited is opened again, so that its arrival records what it would
// have recorded without.
void CStreamManager::StreamAdded(const GUID&, std::uint32_t number)
{
    const CScopedLock lock(m_Lock);
    // Comes first, so that a new stream is not refused as already existing because an ended one
    // had its number.
    DropDeletedStreams();
    if (m_Waiting.erase(number) > 0)
    {
        m_Streams.erase(number);
    }
    std::ignore = AddStream(number);
}

void CStreamManager::StreamRemoved(const GUID&, std::uint32_t number)
{
    const CScopedLock lock(m_Lock);
    // Marked before the check: if the key is gone already, the mark is dropped again at once. If
    // not, it makes the later walks ask this stream whether it is deleted.
    m_Leaving.insert(number);
    DropDeletedStreams();
}

bool CStreamManager::HasKey(std::uint32_t number) const
{
    CRegistryKey key;
    return TryOpenSubKey(m_Keys->streams.Get(), CStreamSettings::GetKeyName(number).c_str(), key) == kErr_None && key;
}

// In this order, so that a key which goes between the two steps is seen by the second.
void CStreamManager::DropDeletedStreams()
{
    // The other way round, such a key would lose its mark while its stream stayed in the map, and
    // Walk asks only marked streams whether they are deleted.
    std::erase_if(m_Leaving, [this](std::uint32_t number) { return !HasKey(number); });
    std::erase_if(m_Streams, [](const auto& entry) { return entry.second->IsDeleted(); });
    std::erase_if(m_Waiting, [this](std::uint32_t number) { return !m_Streams.contains(number); });
}

// Opens the streams of the announcements that wait for the monitor, beside those that it has delivered. A stream whose
// number the map holds for an earlier stream that is gone takes that place. Records nothing: the delivery of each
// announcement records what is wrong with it, or with its stream.
void CStreamManager::AddWaitingStreams()
{
    static constexpr Registry::EventKind kStreamAdded = Registry::GetEventKind(L"StreamAdded");

    if (!m_WaitingAnnouncements)
    {
        return;
    }
    const Common::Error::CSilence silence;
    std::vector<std::wstring> names;
    if (ListSubKeys(m_WaitingAnnouncements.Get(), names) != kErr_None)
    {
        return;
    }
    // Forgets the announcements that wait no longer, so that the set does not grow and a name used
    // again is read afresh.
    std::erase_if(m_ReadAnnouncements,
                  [&](const std::wstring& name) { return std::ranges::find(names, name) == names.end(); });
    for (const std::wstring& name : names)
    {
        GUID appId = {};
        DWORD number = 0;
        if (m_ReadAnnouncements.contains(name) ||
            !Registry::ReadEvent(m_WaitingAnnouncements.Get(), name.c_str(), kStreamAdded, appId, number))
        {
            continue; // One whose sender is still writing it is read again at the next change.
        }
        // Noted before the stream is opened, so one that fails to open is not tried again here.
        // StreamAdded tries it on delivery.
        m_ReadAnnouncements.insert(name);
        if (const auto known = m_Streams.find(number); known != m_Streams.end())
        {
            // HasKey would not do here: it looks by number, and would also find the key of a
            // successor. IsDeleted is asked of this very entry.
            if (!known->second->IsDeleted())
            {
                continue;
            }
            m_Waiting.erase(number);
            m_Streams.erase(known);
        }
        if (HasKey(number) && AddStream(number) == kErr_None)
        {
            m_Waiting.insert(number);
        }
    }
}

void CStreamManager::Walk(bool waitingToo, const Visit& visit)
{
    const CScopedLock lock(m_Lock);
    std::erase_if(m_Streams,
                  [this](const auto& entry) { return m_Leaving.contains(entry.first) && entry.second->IsDeleted(); });
    for (const auto& [number, stream] : m_Streams)
    {
        if (waitingToo || !m_Waiting.contains(number))
        {
            // This runs in the middle of the loop, so a visitor must not start another walk or a
            // notification on this manager: either can erase the entry being visited.
            visit(*stream);
        }
    }
}

void CStreamManager::ForEachStream(const Visit& visit)
{
    Walk(false, visit);
}

void CStreamManager::ForEachStreamToChange(const Visit& visit)
{
    // Held over both steps, so that no delivery changes the map between them.
    const CScopedLock lock(m_Lock);
    // A failure here loses only the streams that wait.
    std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [this] { AddWaitingStreams(); });
    Walk(true, visit);
}

void CStreamManager::ForEachStreamInTurn(const Visit& visit)
{
    // Only numbers are kept, as the lock is free between turns and a stream may go meanwhile. If 5
    // goes after 3, 5 and 8 were listed, its turn visits nothing, and 8 still gets its own.
    std::vector<std::uint32_t> numbers;
    ForEachStreamToChange([&](CStreamSettings& stream) { numbers.push_back(stream.GetStreamId()); });
    for (const std::uint32_t number : numbers)
    {
        // The caller must not hold m_Lock here: it would keep the lock while waiting for this
        // mutex, and could deadlock with a thread that has the mutex and wants the lock.
        const Registry::CProductMutex::CHold hold(m_StoreWriteMutex);
        Walk(true, [&](CStreamSettings& stream) {
            if (stream.GetStreamId() == number)
            {
                visit(stream);
            }
        });
    }
}

LONG CStreamManager::GetStreamCount(EAudioGraphSettingDevice device)
{
    constexpr const wchar_t* kFailure =
        L"AudioGraphSettings::CStreamManager::GetStreamCount: Error on ReadSetting on an stream object";

    LONG count = 0;
    // An unreadable device gives nullopt, which equals no device, so that stream is logged but not
    // counted.
    ForEachStream([&](CStreamSettings& stream) { count += GetDevice(stream, kFailure) == device ? 1 : 0; });
    return count;
}

LONG CStreamManager::GetStreamCountApplication(const GUID& appId)
{
    LONG count = 0;
    ForEachStream([&](CStreamSettings& stream) {
        if (IsInScope(stream, kSetS_Application, appId))
        {
            // An unreadable device becomes kSetD_All, which is neither of the two that count.
            const EAudioGraphSettingDevice device = GetDevice(stream).value_or(kSetD_All);
            count += device == kSetD_Render || device == kSetD_RenderCommunication ? 1 : 0;
        }
    });
    return count;
}

float CStreamManager::GetVUMeterEnergy(EAudioGraphSetting channel, EAudioGraphSettingDevice device)
{
    constexpr const wchar_t* kFailure =
        L"AudioGraphSettings::CStreamManager::GetVUMeterEnergy Error on ReadSetting on an stream object";

    // Starting at the floor also settles the case of no streams. Render levels of -72 and -35.5
    // give -35.5, and -72 alone gives -60.
    float highest = device == kSetD_Capture ? -80.0F : -60.0F;
    ForEachStream([&](CStreamSettings& stream) {
        float level = 0;
        if (GetDevice(stream, kFailure) == device && stream.ReadSetting(channel, level) == kErr_None)
        {
            highest = std::max(highest, level);
        }
    });
    return highest;
}

void CStreamManager::ApplyCurrentProfileSettings()
{
    ForEachStreamInTurn([](CStreamSettings& stream) { std::ignore = stream.ApplyCurrentProfileSettings(); });
}

void CStreamManager::ApplyProfileSettings(const GUID& profileId)
{
    ForEachStreamInTurn([&](CStreamSettings& stream) {
        // Asked within the turn and not while the numbers are listed, so that the test and the
        // load fall under one hold of the mutex.
        if (IsInScope(stream, kSetS_Profile, profileId))
        {
            std::ignore = stream.ApplyProfileSettings(profileId);
        }
    });
}

void CStreamManager::ApplyProfileToApplication(const GUID& appId)
{
    ForEachStreamInTurn([&](CStreamSettings& stream) {
        if (IsInScope(stream, kSetS_Application, appId))
        {
            std::ignore = stream.ApplyCurrentProfileSettings();
        }
    });
}

EErrorCode CStreamManager::GetScopeId(ASettings& settings, EAudioGraphSettingSource source, GUID& id)
{
    switch (source)
    {
    case kSetS_Application:
        return settings.GetApplicationGUID(id);
    case kSetS_Profile:
        return settings.GetProfileGUID(id);
    case kSetS_Device:
        return settings.GetDeviceGUID(id);
    default:
        // WriteSetting compares this with the GUID it is given, so a global change must pass the
        // zero GUID to reach the streams.
        id = {};
        return kErr_None;
    }
}

} // namespace AudioGraphSettings
