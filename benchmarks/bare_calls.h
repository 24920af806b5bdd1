#pragma once

#include "tests/support/settings_tree.h"

#include <functional>
#include <thread>

// The yardstick: the platform calls that the registry layout, the protocol and the log demand for a piece of work,
// and nothing else. No result is checked, no text is formatted or parsed, and no lock is taken.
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

private:
    void Announce() const;

    const std::wstring m_ProfileId;
    const Testing::CRawKey m_Store;
    const Testing::CRawKey m_Applications;
    const Testing::CRawKey m_Entry;
    const Testing::CRawKey m_Clients;
    std::vector<Testing::CRawKey> m_Streams;
};

// A client key, and a thread that calls back for each change of a profile's setting.
class CBareListener
{
public:
    CBareListener(const Testing::CSettingsRoot& root, std::function<void()> callback);
    ~CBareListener();

private:
    void Watch() const;

    const Testing::CRawClient m_Client;
    const std::function<void()> m_Callback;
    std::vector<HANDLE> m_Events; // The one that stops the thread, then one for each kind.
    std::thread m_Thread;
};

// Opens and reads what a control loads, and gives the keys that a control would keep open.
std::vector<HKEY> BareLoad(const Testing::CSettingsRoot& root);

} // namespace Benchmark
