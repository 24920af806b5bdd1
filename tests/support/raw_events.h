#pragma once

#include "tests/support/raw_key.h"

// The notification protocol as another program speaks it.
namespace Testing
{

// An event of any kind. What its kind does not carry stays zero:
//     {L"ProfileAdded", profile}    {L"GlobalSettingChanged", {}, setting}    {L"StreamAdded", application, stream}
struct Event
{
    std::wstring kind;
    GUID id = {};
    DWORD number = 0;

    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& event, std::ostream* stream);

inline constexpr const wchar_t* kEventKinds[] = {
    L"ApplicationAdded",     L"ApplicationRemoved",   L"ApplicationChanged", L"ApplicationSettingChanged",
    L"ProfileAdded",         L"ProfileRemoved",       L"ProfileChanged",     L"ProfileSettingChanged",
    L"DeviceSettingChanged", L"GlobalSettingChanged", L"StreamAdded",        L"StreamRemoved",
};

// Makes a volatile subkey, named by a reading of the performance counter that no other subkey has.
CRawKey CreateCounterKey(const CRawKey& parent, std::wstring* name = nullptr);

// The values that its kind carries.
RawValues RawEventValues(const Event& event);

// Writes the event under every client key below NotificationClients.
void SendRawEvent(const CRawKey& clients, const Event& event);

// A client key with no monitor behind it: events stay there until the test takes them.
class CRawClient
{
public:
    explicit CRawClient(const CRawKey& clients);
    ~CRawClient();
    CRawClient(const CRawClient&) = delete;
    CRawClient& operator=(const CRawClient&) = delete;

    const std::wstring& Name() const { return m_Name; }
    const CRawKey& Key() const { return m_Key; }

    // Removes the complete events, and returns them in the order of their sending. One with a value too many fails
    // the test.
    std::vector<Event> TakeEvents() const;

private:
    CRawKey m_Clients;
    std::wstring m_Name;
    CRawKey m_Key;
};

} // namespace Testing
