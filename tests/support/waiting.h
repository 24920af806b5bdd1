#pragma once

#include <windows.h>

#include <chrono>

namespace Testing
{

// Long enough for a machine under heavy load. Only a test that fails waits this long.
inline constexpr std::chrono::milliseconds kDeadline = std::chrono::seconds(60);

// For what gives no signal, such as the state of the registry. Returns whether the condition came to hold.
template <class Condition>
[[nodiscard]] bool WaitUntil(Condition&& holds, std::chrono::milliseconds deadline = kDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!holds())
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        Sleep(1);
    }
    return true;
}

// Returns whether the event, thread or process was signalled.
[[nodiscard]] inline bool WaitForHandle(HANDLE handle, std::chrono::milliseconds deadline = kDeadline)
{
    return WaitForSingleObject(handle, static_cast<DWORD>(deadline.count())) == WAIT_OBJECT_0;
}

} // namespace Testing
