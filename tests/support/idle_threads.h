#pragma once

#include "tests/support/import_hook.h"
#include "tests/support/waiting.h"

namespace Testing
{

// Counts the threads that sleep in WaitForMultipleObjects with no time-out and nothing signalled. Such a thread makes
// no call until something happens; one that polls or spins never counts. It must outlive the threads. One that a change
// has just woken counts until it runs: to know that it has taken a change in, wait for an effect of the change first.
class CIdleThreads
{
public:
    explicit CIdleThreads(HMODULE module = GetModuleHandleW(nullptr)) : m_Module(module) {}

    int Count() const { return m_Count; }
    [[nodiscard]] bool WaitFor(int count) const
    {
        return WaitUntil([&] { return Count() == count; });
    }

    // Until Release, a wait with no time-out does not return, so that what another thread writes meanwhile is whole
    // when a sleeper looks. Release before anything waits for the sleepers.
    void Hold() { m_Held = true; }
    void Release() { m_Held = false; }

private:
    const HMODULE m_Module;
    std::atomic<int> m_Count = 0;
    std::atomic<bool> m_Held = false;
    const CImportHook m_Hook{m_Module, IMPORT(WaitForMultipleObjects),
                             [this](auto original, DWORD count, const HANDLE* handles, BOOL all, DWORD timeout) {
                                 DWORD result = original(count, handles, all, timeout == INFINITE ? 0 : timeout);
                                 if (timeout == INFINITE && result == WAIT_TIMEOUT)
                                 {
                                     ++m_Count;
                                     result = original(count, handles, all, INFINITE);
                                     --m_Count;
                                 }
                                 if (timeout == INFINITE)
                                 {
                                     std::ignore = WaitUntil([this] { return !m_Held; });
                                 }
                                 return result;
                             }};
};

} // namespace Testing
