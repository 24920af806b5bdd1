/*
 * Turns an Event into registry values and back, so that a test can take either side of the
 * notification protocol. An event is a subkey named by a counter reading, below the client's key
 * and the key of its kind. SendRawEvent writes such subkeys for the clients it finds, and
 * CRawClient makes a client key of its own and collects them. Both directions take the value names
 * from ValueNamesOf, so they agree on what a kind carries.
 */
#include "tests/support/raw_events.h"

#include <gtest/gtest.h>

namespace Testing
{
namespace
{

// The names of an event's values. Null for one that its kind does not carry.
struct ValueNames
{
    const wchar_t* id;
    const wchar_t* number;
};

// ProfileAdded gives ID alone, ProfileSettingChanged ID and Setting, GlobalSettingChanged Setting
// alone, and StreamAdded AppId and StreamId.
ValueNames ValueNamesOf(const std::wstring& kind)
{
    if (kind.starts_with(L"Stream"))
    {
        return {L"AppId", L"StreamId"};
    }
    return {kind.starts_with(L"Global") ? nullptr : L"ID", kind.ends_with(L"SettingChanged") ? L"Setting" : nullptr};
}

std::optional<Event> ReadEvent(const CRawKey& key, const std::wstring& kind)
{
    const ValueNames names = ValueNamesOf(kind);
    // A null name gives a zero instead of nothing, so only a value that the kind carries can be
    // found missing below.
    const std::optional<GUID> id = names.id ? key.GetGuid(names.id) : GUID();
    const std::optional<DWORD> number = names.number ? key.GetDword(names.number) : DWORD();
    if (!id || !number)
    {
        // A sender makes the key before it sets the values, so an event may be seen half written.
        // It stays for a later TakeEvents.
        return std::nullopt;
    }
    EXPECT_EQ(key.Values().size(), names.id && names.number ? 2u : 1u) << kind;
    return Event{kind, *id, *number};
}

} // namespace

void PrintTo(const Event& event, std::ostream* stream)
{
    *stream << std::string(event.kind.begin(), event.kind.end()) << ' ' << testing::PrintToString(event.id) << ' '
            << event.number;
}

CRawKey CreateCounterKey(const CRawKey& parent, std::wstring* name)
{
    for (;;)
    {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        const std::wstring reading = std::to_wstring(counter.QuadPart);

        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExW(parent.Get(), reading.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition) != ERROR_SUCCESS)
        {
            return {};
        }
        // Owned before the disposition is looked at, so that a key that already existed is closed
        // again before the next reading.
        const CRawKey created = CRawKey::Own(key);
        if (disposition == REG_CREATED_NEW_KEY)
        {
            if (name)
            {
                *name = reading;
            }
            return created;
        }
    }
}

RawValues RawEventValues(const Event& event)
{
    const ValueNames names = ValueNamesOf(event.kind);
    RawValues values;
    if (names.id)
    {
        values[names.id] = {REG_SZ, BytesOf(GuidText(event.id) + L'\0')};
    }
    if (names.number)
    {
        values[names.number] = {REG_DWORD, BytesOf(std::span(&event.number, 1))};
    }
    return values;
}

void SendRawEvent(const CRawKey& clients, const Event& event)
{
    for (const std::wstring& client : clients.SubKeys())
    {
        // A client may leave at any moment, so none of these calls has to succeed.
        const CRawKey key = CreateCounterKey(clients.Open(client + L'\\' + event.kind));
        for (const auto& [name, value] : key ? RawEventValues(event) : RawValues())
        {
            // CRawKey::Set would fail the test if the client has just left.
            RegSetValueExW(key.Get(), name.c_str(), 0, value.kind, value.bytes.data(),
                           static_cast<DWORD>(value.bytes.size()));
        }
    }
}

// m_Name is declared before m_Key, so it is already constructed when CreateCounterKey writes the
// reading into it.
CRawClient::CRawClient(const CRawKey& clients) : m_Clients(clients), m_Key(CreateCounterKey(clients, &m_Name))
{
    for (const wchar_t* kind : kEventKinds)
    {
        m_Key.Create(kind, REG_OPTION_VOLATILE);
    }
}

CRawClient::~CRawClient()
{
    if (m_Key)
    {
        RegDeleteTreeW(m_Clients.Get(), m_Name.c_str());
    }
}

std::vector<Event> CRawClient::TakeEvents() const
{
    // Sorted as numbers, since text would put 1000 before 999. Two kinds can hold the same
    // reading, which is unique only below one parent, so a plain map could lose an event.
    std::multimap<long long, Event> byCounter;
    for (const wchar_t* kind : kEventKinds)
    {
        const CRawKey pending = m_Key.Open(kind);
        for (const std::wstring& name : pending.SubKeys())
        {
            if (const auto event = ReadEvent(pending.Open(name), kind))
            {
                byCounter.emplace(std::stoll(name), *event);
                pending.DeleteTree(name);
            }
        }
    }

    std::vector<Event> events;
    for (const auto& [counter, event] : byCounter)
    {
        events.push_back(event);
    }
    return events;
}

} // namespace Testing
