#include "benchmarks/bare_calls.h"

#include <algorithm>
#include <bit>
#include <cwctype>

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

HANDLE OpenWritesMutex(std::wstring product)
{
    std::ranges::transform(product, product.begin(), std::towupper);
    return CreateMutexW(nullptr, FALSE, (L"Global\\CorvaneFXB.Writes." + product).c_str());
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
      m_Applications(tree.Key(L"Applications")), m_Entry(tree.Application(L"Default")), m_Clients(tree.Clients()),
      m_Writes(OpenWritesMutex(tree.ProductId()))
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
    WaitForSingleObject(m_Writes.Get(), INFINITE);
    Record();
    SetNumber(m_Store.Get(), kSettingName, std::bit_cast<DWORD>(value));
    // A stream that has announced itself, but not yet been heard of, is written too. Here none comes.
    DWORD waiting = 0;
    RegQueryInfoKeyW(m_WaitingStreams.Get(), nullptr, nullptr, nullptr, &waiting, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    // What decides the profile of the streams, which are all of one application.
    if (!m_Streams.empty())
    {
        QueryValue(m_Applications.Get(), L"UseGlobalProfile");
        QueryValue(m_Entry.Get(), L"ProfileId");
    }
    for (const CRawKey& stream : m_Streams)
    {
        Record();
        SetNumber(stream.Get(), kSettingName, std::bit_cast<DWORD>(value));
        QueryValue(stream.Get(), L"ModifiedRender");
        QueryValue(stream.Get(), L"ModifiedRenderExtended");
    }
    ReleaseMutex(m_Writes.Get());
    Announce();
}

void CBareSetting::ListenAs(const CBareListener& listener)
{
    m_WaitingStreams = listener.WaitingStreams();
}

void CBareSetting::Announce() const
{
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    const std::wstring eventName = std::to_wstring(counter.QuadPart);

    if (!m_ClientNames)
    {
        std::vector<std::wstring>& names = m_ClientNames.emplace();
        ForEachSubKey(m_Clients.Get(), [&](const wchar_t* name) { names.emplace_back(name); });
    }
    std::vector<HKEY> events;
    for (const std::wstring& name : *m_ClientNames)
    {
        const HKEY kind = Open(m_Clients.Get(), (name + L"\\ProfileSettingChanged").c_str());
        RegCreateKeyExW(kind, eventName.c_str(), 0, nullptr, REG_OPTION_VOLATILE, kAccess, nullptr,
                        &events.emplace_back(), nullptr);
        RegCloseKey(kind);
    }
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

CBareControl::CBareControl(const CSettingsRoot& root)
{
    Load(root);
    StartWatching();
    StartWindow();
}

CBareControl::~CBareControl()
{
    PostThreadMessageW(m_WindowThreadId, WM_QUIT, 0, 0);
    m_Window.join();
    SetEvent(m_Stop);
    m_Watcher.join();
    CloseHandle(m_Stop);
    std::ranges::for_each(m_Kinds, RegCloseKey);
    RegDeleteTreeW(m_Clients, m_ClientName.c_str());
    std::ranges::for_each(m_Kept, RegCloseKey);
}

// Each key is opened once, below one that is open, and what is listed is listed once.
void CBareControl::Load(const CSettingsRoot& root)
{
    const auto keep = [&](HKEY key) { return m_Kept.emplace_back(key); };
    const auto fromRoot = [path = root.Path() + L'\\'](const wchar_t* subKey) {
        return Open(HKEY_LOCAL_MACHINE, (path + subKey).c_str());
    };

    m_Clients = keep(fromRoot(L"NotificationClients"));
    const HKEY applications = keep(fromRoot(L"Applications"));
    const HKEY streams = keep(fromRoot(L"Streams"));
    ForEachSubKey(streams, [&](const wchar_t* number) {
        const HKEY stream = keep(Open(streams, number));
        // The name is asked for without a buffer, which makes a record of its own, and then with one.
        for (int record = 0; record < 3; ++record)
        {
            Record();
        }
        QueryValue(stream, L"kSet_StreamApplicationNameCount");
        QueryValue(stream, L"kSet_StreamApplicationName");
        QueryValue(keep(Open(applications, L"Default")), L"AppId");
    });

    const HKEY presets = keep(fromRoot(L"EqPresets"));
    std::vector<std::wstring> presetNames;
    ForEachSubKey(presets, [&](const wchar_t* name) { presetNames.emplace_back(name); });
    const auto openPresets = [&] {
        for (const std::wstring& name : presetNames)
        {
            keep(Open(presets, name.c_str()));
        }
    };
    const HKEY profiles = keep(fromRoot(L"Profiles"));
    QueryValue(profiles, L"DefaultProfileId");
    ForEachSubKey(profiles, [&](const wchar_t* id) {
        const HKEY profile = keep(Open(profiles, id));
        keep(Open(profile, L"Store"));
        keep(Open(profile, L"ResetStore"));
        openPresets();
        QueryValue(profile, L"CanBeModified");
        QueryValue(profile, L"CanBeReset");
    });
    openPresets();

    ForEachSubKey(applications, [&](const wchar_t* name) {
        const HKEY entry = keep(Open(applications, name));
        keep(Open(entry, L"Store"));
        QueryValue(entry, L"AppId");
        QueryValue(entry, L"Visibility");
    });

    const HKEY globalControl = keep(fromRoot(L"GlobalControl"));
    keep(Open(globalControl, L"Store"));
    keep(Open(globalControl, L"ResetStore"));
    QueryValue(globalControl, L"CanBeReset"); // For the control's own store.
    ForEachSubKey(keep(fromRoot(L"CaptureEqPresets")), [](const wchar_t*) {});
}

void CBareControl::StartWatching()
{
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    m_ClientName = std::to_wstring(counter.QuadPart);
    HKEY client = nullptr;
    RegCreateKeyExW(m_Clients, m_ClientName.c_str(), 0, nullptr, REG_OPTION_VOLATILE, kAccess, nullptr, &client,
                    nullptr);
    for (const wchar_t* kind : kEventKinds)
    {
        RegCreateKeyExW(client, kind, 0, nullptr, REG_OPTION_VOLATILE, kAccess, nullptr, &m_Kinds.emplace_back(),
                        nullptr);
    }
    RegCloseKey(client);
    // The stream manager's own handle to where the streams' announcements wait.
    const auto streamAdded = std::ranges::find_if(
        kEventKinds, [](const wchar_t* kind) { return std::wstring_view(kind) == L"StreamAdded"; });
    m_Kept.push_back(Open(m_Kinds[streamAdded - std::begin(kEventKinds)], L""));

    m_Watcher = std::thread([this] {
        std::vector<HANDLE> events = {m_Stop};
        for (const HKEY kind : m_Kinds)
        {
            events.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
            RegNotifyChangeKeyValue(kind, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, events.back(),
                                    TRUE);
        }
        WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, INFINITE);
        std::for_each(events.begin() + 1, events.end(), CloseHandle);
    });
}

void CBareControl::StartWindow()
{
    const HANDLE settled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_Window = std::thread([this, settled] {
        m_WindowThreadId = GetCurrentThreadId();
        const std::wstring className = L"Bare window " + m_ClientName;
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className.c_str();
        RegisterClassExW(&windowClass);
        const HWND window = CreateWindowExW(0, className.c_str(), L"Message window", 0, 0, 0, 0, 0, nullptr, nullptr,
                                            windowClass.hInstance, nullptr);
        SetEvent(settled);
        for (MSG message = {}; GetMessageW(&message, nullptr, 0, 0) > 0;)
        {
            DispatchMessageW(&message);
        }
        DestroyWindow(window);
        UnregisterClassW(className.c_str(), windowClass.hInstance);
    });
    WaitForSingleObject(settled, INFINITE);
    CloseHandle(settled);
}

} // namespace Benchmark
