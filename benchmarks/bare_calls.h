#pragma once

#include "foundation/handles.h"
#include "tests/support/settings_tree.h"

#include <functional>
#include <optional>
#include <thread>

// The yardstick: the platform calls that the registry layout, the protocol and the log demand for a piece of work,
// and nothing else. No result is checked, no text is formatted or parsed, and no lock is taken but the mutex that
// writers of a product share.
namespace Benchmark
{

inline constexpr wchar_t kSettingName[] = L"kSet_EQ31HzGainDB";

// Reads and writes that setting of the default profile, which governs every stream of the tree.
class CBareSetting
{
public:
    explicit CBareSetting(const Testing::CSettingsTree& tree);

    void Query() const;
    void Read() const;
    void Write(float value) const;

    // Where the writer, as a listener, finds the announcements of streams that it has yet to hear of.
    void ListenAs(const class CBareListener& listener);

private:
    void Announce() const;

    const std::wstring m_ProfileId;
    const Testing::CRawKey m_Store;
    const Testing::CRawKey m_Applications;
    const Testing::CRawKey m_Entry;
    const Testing::CRawKey m_Clients;
    std::vector<Testing::CRawKey> m_Streams;
    Testing::CRawKey m_WaitingStreams;
    const CHandle m_Writes; // Held from the store to the last stream.

    // Listed at the first announcement. A watch would tell when to list them again, and here nobody comes or goes.
    mutable std::optional<std::vector<std::wstring>> m_ClientNames;
};

// A client key, and a thread that calls back for each change of a profile's setting.
class CBareListener
{
public:
    CBareListener(const Testing::CSettingsRoot& root, std::function<void()> callback);
    ~CBareListener();

    Testing::CRawKey WaitingStreams() const { return m_Client.Key().Open(L"StreamAdded"); }

private:
    void Watch() const;

    const Testing::CRawClient m_Client;
    const std::function<void()> m_Callback;
    std::vector<HANDLE> m_Events; // The one that stops the thread, then one for each kind.
    std::thread m_Thread;
};

// What Initialize does: opens and reads what a control loads, makes its client key, and starts a thread that watches
// the key and a hidden window on a thread of its own. It keeps what a control keeps until it is destroyed.
class CBareControl
{
public:
    explicit CBareControl(const Testing::CSettingsRoot& root);
    ~CBareControl();
    CBareControl(const CBareControl&) = delete;
    CBareControl& operator=(const CBareControl&) = delete;

private:
    void Load(const Testing::CSettingsRoot& root);
    void StartWatching();
    void StartWindow();

    std::vector<HKEY> m_Kept;
    HKEY m_Clients = nullptr;
    std::wstring m_ClientName;
    std::vector<HKEY> m_Kinds;
    HANDLE m_Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread m_Watcher;
    DWORD m_WindowThreadId = 0;
    std::thread m_Window;
};

} // namespace Benchmark
