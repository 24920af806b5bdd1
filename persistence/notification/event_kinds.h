#pragma once

#include "foundation/error.h"
#include "foundation/handles.h"
#include "persistence/notification/notification_client.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

// The protocol, which other programs speak too. All its keys are volatile:
//
//   NotificationClients\<client>\<event kind>\<event>
//
// A monitor makes its client key with the twelve kinds. A sender makes an event key under every client, and then
// writes its values. The monitor deletes the event once it has delivered it.
namespace AudioGraphSettings::Registry
{

struct EventKind
{
    const wchar_t* keyName;
    const wchar_t* idName;     // Of the REG_SZ with the event's GUID, or null.
    const wchar_t* numberName; // Of the REG_DWORD with its setting or stream number, or null.
    bool numberIsSetting;      // Then a number of kSet_NumSettings or more makes the event malformed.
    void (*deliver)(ANotificationClient& client, const GUID& id, DWORD number);
};

namespace Detail
{

template <class Operation>
inline constexpr bool kTakesSetting = false;

template <class... Arguments>
inline constexpr bool kTakesSetting<void (ANotificationClient::*)(Arguments...)> =
    (std::is_same_v<Arguments, EAudioGraphSetting> || ...);

template <auto operation>
void Deliver(ANotificationClient& client, const GUID& id, DWORD number)
{
    using Operation = decltype(operation);
    if constexpr (std::is_invocable_v<Operation, ANotificationClient&, GUID>)
    {
        (client.*operation)(id);
    }
    else if constexpr (std::is_invocable_v<Operation, ANotificationClient&, GUID, DWORD>)
    {
        (client.*operation)(id, number);
    }
    else if constexpr (std::is_invocable_v<Operation, ANotificationClient&, GUID, EAudioGraphSetting>)
    {
        (client.*operation)(id, static_cast<EAudioGraphSetting>(number));
    }
    else
    {
        (client.*operation)(static_cast<EAudioGraphSetting>(number));
    }
}

} // namespace Detail

// A kind's key is named after the operation that receives it.
#define EVENT_KIND(name, idName, numberName)                                                                           \
    EventKind                                                                                                          \
    {                                                                                                                  \
        L"" #name, idName, numberName, Detail::kTakesSetting<decltype(&ANotificationClient::name)>,                    \
            Detail::Deliver<&ANotificationClient::name>                                                                \
    }

// Of the kinds that have events waiting, a monitor serves the one that stands first here.
// clang-format off
inline constexpr std::array kEventKinds = {
    EVENT_KIND(ApplicationAdded,          L"ID",    nullptr),
    EVENT_KIND(ApplicationRemoved,        L"ID",    nullptr),
    EVENT_KIND(ApplicationChanged,        L"ID",    nullptr),
    EVENT_KIND(ApplicationSettingChanged, L"ID",    L"Setting"),
    EVENT_KIND(ProfileAdded,              L"ID",    nullptr),
    EVENT_KIND(ProfileRemoved,            L"ID",    nullptr),
    EVENT_KIND(ProfileChanged,            L"ID",    nullptr),
    EVENT_KIND(ProfileSettingChanged,     L"ID",    L"Setting"),
    EVENT_KIND(DeviceSettingChanged,      L"ID",    L"Setting"),
    EVENT_KIND(GlobalSettingChanged,      nullptr,  L"Setting"),
    EVENT_KIND(StreamAdded,               L"AppId", L"StreamId"),
    EVENT_KIND(StreamRemoved,             L"AppId", L"StreamId"),
};
// clang-format on

#undef EVENT_KIND

// A name that is not in the table does not compile.
consteval std::size_t GetEventKindIndex(std::wstring_view keyName)
{
    std::size_t index = 0;
    while (kEventKinds.at(index).keyName != keyName)
    {
        ++index;
    }
    return index;
}

consteval EventKind GetEventKind(std::wstring_view keyName)
{
    return kEventKinds[GetEventKindIndex(keyName)];
}

// Reads an event of the kind that waits below its kind key. Returns false for one that is malformed, or whose sender
// has yet to write a value; that write signals again.
bool ReadEvent(HKEY kindKey, const wchar_t* name, const EventKind& kind, GUID& id, DWORD& number);

// Client keys and event keys are named by a reading of the performance counter.
std::wstring ReadCounterName();

// Creates a key that did not exist. Two readings can be equal: while the name is taken, it becomes a fresh one.
EErrorCode CreateCounterKey(HKEY parent, std::wstring& name, CRegistryKey& key);

} // namespace AudioGraphSettings::Registry
