#include "benchmarks/bare_calls.h"

#include <algorithm>
#include <bit>

using namespace Testing;

namespace Benchmark
{
namespace
{

constexpr REGSAM kAccess = KEY_READ | KEY_WRITE | KEY_WOW64_64KEY;

// Every read and write of a setting makes this record, which goes to the debugger directly and through the log.
void Record()
{
    constexpr const wchar_t* kText = L"Error 16 (unavailable resource, function or feature) in function "
                                     L"AudioGraphSettings::CCachedSettingsRepository::HasValue\n";
    OutputDebugStringW(kText);
    OutputDebugStringW(kText);
}

// Whether the value is there.
bool QueryValue(HKEY key, const wchar_t* name)
{
    BYTE data[80];
    DWORD size = sizeof(data);
    DWORD kind = 0;
    return RegQueryValueExW(key, name, nullptr, &kind, data, &size) == ERROR_SUCCESS;
}

void SetNumber(HKEY key, const wchar_t* name, DWORD number)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
}

HKEY Open(HKEY parent, const wchar_t* name)
{
    HKEY key = nullptr;
    RegOpenKeyExW(parent, name, 0, kAccess, &key);
    return key;
}

template <class Visit>
void ForEachSubKey(HKEY key, Visit&& visit)
{
    DWORD count = 0;
    DWORD longest = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    for (DWORD index = 0; index < count; ++index)
    {
        if (wchar_t name[256]; RegEnumKeyW(key, index, name, ARRAYSIZE(name)) == ERROR_SUCCESS)
        {
            visit(name);
        }
    }
}

} // namespace

CBareSetting::CBareSetting(const CSettingsTree& tree)
    : m_ProfileId(GuidText(tree.DefaultProfile())), m_Store(tree.ProfileStore(tree.DefaultProfile())),
      m_Applications(tree.Key(L"Applications")), m_Entry(tree.Application(L"Default")), m_Clients(tree.Clients())
{
    for (const std::wstring& number : tree.Key(L"Streams").SubKeys())
    {
        m_Streams.push_back(tree.Key(L"Streams\\" + number));
    }
}

void CBareSetting::Query() const
{
    QueryValue(m_Store.Get(), kSettingName);
}

void CBareSetting::Read() const
{
    Record();
    Query();
}

// No owner clears the marks, as while a user drags a slider: each is found raised, and none is written.
void CBareSetting::Write(float value) const
{
    Read();
    Record();
    SetNumber(m_Store.Get(), kSettingName, std::bit_cast<DWORD>(value));
    for (const CRawKey& stream : m_Streams)
    {
        QueryValue(m_Applications.Get(), L"UseGlobalProfile");
        QueryValue(m_Entry.Get(), L"ProfileId");
        Record();
        SetNumber(stream.Get(), kSettingName, std::bit_cast<DWORD>(value));
        QueryValue(stream.Get(), L"ModifiedRender");
        QueryValue(stream.Get(), L"ModifiedRenderExtended");
    }
    Announce();
}

void CBareSetting::Announce() const
{
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    const std::wstring eventName = std::to_wstring(counter.QuadPart);

    std::vector<HKEY> events;
    ForEachSubKey(m_Clients.Get(), [&](const wchar_t* name) {
        const HKEY client = Open(m_Clients.Get(), name);
        const HKEY kind = Open(client, L"ProfileSettingChanged");
        RegCreateKeyExW(kind, eventName.c_str(), 0, nullptr, REG_OPTION_VOLATILE, kAccess, nullptr,
                        &events.emplace_back(), nullptr);
        RegCloseKey(kind);
        RegCloseKey(client);
    });
    for (const HKEY event : events)
    {
        RegSetValueExW(event, L"ID", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_ProfileId.c_str()),
                       39 * sizeof(wchar_t));
        SetNumber(event, L"Setting", kSet_EQ31HzGainDB);
    }
    std::ranges::for_each(events, RegCloseKey);
}

CBareListener::CBareListener(const CSettingsRoot& root, std::function<void()> callback)
    : m_Client(root.Clients()), m_Callback(std::move(callback)), m_Events(1 + std::size(kEventKinds))
{
    std::ranges::generate(m_Events, [] { return CreateEventW(nullptr, FALSE, FALSE, nullptr); });
    m_Thread = std::thread([this] { Watch(); });
}

CBareListener::~CBareListener()
{
    SetEvent(m_Events.front());
    m_Thread.join();
    std::ranges::for_each(m_Events, CloseHandle);
}

void CBareListener::Watch() const
{
    const CRawKey kind = m_Client.Key().Open(L"ProfileSettingChanged");
    do
    {
        RegNotifyChangeKeyValue(kind.Get(), TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, m_Events.back(),
                                TRUE);
        ForEachSubKey(kind.Get(), [&](const wchar_t* name) {
            const HKEY event = Open(kind.Get(), name);
            const bool complete = QueryValue(event, L"ID") && QueryValue(event, L"Setting");
            if (complete)
            {
                m_Callback();
            }
            RegCloseKey(event);
            if (complete)
            {
                RegDeleteKeyExW(kind.Get(), name, KEY_WOW64_64KEY, 0);
            }
        });
    } while (WaitForMultipleObjects(static_cast<DWORD>(m_Events.size()), m_Events.data(), FALSE, INFINITE) !=
             WAIT_OBJECT_0);
}

std::vector<HKEY> BareLoad(const CSettingsRoot& root)
{
    std::vector<HKEY> kept;
    const auto keep = [&](HKEY key) { return kept.emplace_back(key); };
    const auto fromRoot = [path = root.Path() + L'\\'](const std::wstring& subKey) {
        return Open(HKEY_LOCAL_MACHINE, (path + subKey).c_str());
    };
    const auto loadPresets = [&] {
        const HKEY presets = fromRoot(L"EqPresets");
        ForEachSubKey(presets, [&](const wchar_t* name) {
            const HKEY parent = fromRoot(L"EqPresets");
            keep(Open(parent, name));
            RegCloseKey(parent);
        });
        RegCloseKey(presets);
    };

    ForEachSubKey(keep(fromRoot(L"Streams")), [&](const wchar_t* number) {
        keep(fromRoot(L"NotificationClients"));
        const HKEY top = keep(fromRoot(L""));
        const HKEY applications = keep(Open(top, L"Applications"));
        const HKEY stream = keep(Open(keep(Open(top, L"Streams")), number));

        // The name is asked for without a buffer, which makes a record of its own, and then with one.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            Record();
            QueryValue(stream, L"kSet_StreamApplicationNameCount");
        }
        Record();
        QueryValue(stream, L"kSet_StreamApplicationName");
        QueryValue(keep(Open(applications, L"Default")), L"AppId");
    });
    ForEachSubKey(keep(fromRoot(L"Profiles")), [&](const std::wstring& id) {
        const HKEY profile = keep(fromRoot(L"Profiles\\" + id));
        keep(Open(profile, L"Store"));
        keep(Open(profile, L"ResetStore"));
        loadPresets();
        QueryValue(profile, L"CanBeModified");
        QueryValue(profile, L"CanBeReset");
    });
    loadPresets();
    ForEachSubKey(keep(fromRoot(L"Applications")), [&](const wchar_t* name) {
        const HKEY entry = keep(Open(keep(Open(keep(fromRoot(L"")), L"Applications")), name));
        keep(Open(entry, L"Store"));
        QueryValue(entry, L"AppId");
        QueryValue(entry, L"Visibility");
    });
    return kept;
}

} // namespace Benchmark
