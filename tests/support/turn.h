#pragma once

#include "tests/support/settings_tree.h"
#include "tests/support/waiting.h"

#include <string>

namespace Testing
{

// One step of a hand-shake between processes of one product, which take turns. Each setting lets one wait through.
class CTurn
{
public:
    CTurn(const CSettingsRoot& root, const std::wstring& name)
        : m_Event(CreateEventW(nullptr, FALSE, FALSE, (std::wstring(root.ProductId()) + L'.' + name).c_str()))
    {
    }
    ~CTurn() { CloseHandle(m_Event); }
    CTurn(const CTurn&) = delete;
    CTurn& operator=(const CTurn&) = delete;

    HANDLE Get() const { return m_Event; }
    void Set() const { SetEvent(m_Event); }
    [[nodiscard]] bool Wait() const { return WaitForHandle(m_Event); }
    bool IsSet() const { return WaitForHandle(m_Event, {}); } // Lets the wait through, if it was set.

private:
    HANDLE m_Event;
};

} // namespace Testing
