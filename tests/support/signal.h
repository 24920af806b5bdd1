#pragma once

#include "tests/support/waiting.h"

#include <string>

namespace Testing
{

// One step of a hand-shake. Once set, it stays set.
class CSignal
{
public:
    // Between threads.
    CSignal() : m_Event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    // Between processes: all signals of one scope, usually the test's product ID, and one name are the same signal.
    // It lasts while any of them does, so the test makes its own before it starts the other process.
    CSignal(const std::wstring& scope, const std::wstring& name)
        : m_Event(CreateEventW(nullptr, TRUE, FALSE, (scope + L'.' + name).c_str()))
    {
    }

    ~CSignal() { CloseHandle(m_Event); }
    CSignal(const CSignal&) = delete;
    CSignal& operator=(const CSignal&) = delete;

    void Set() const { SetEvent(m_Event); }
    bool IsSet() const { return Wait({}); }
    [[nodiscard]] bool Wait(std::chrono::milliseconds deadline = kDeadline) const
    {
        return WaitForHandle(m_Event, deadline);
    }

private:
    HANDLE m_Event;
};

} // namespace Testing
