#pragma once

#include "tests/support/import_hook.h"

#include <chrono>
#include <list>

namespace Testing
{

// Counts the registry calls that a module makes through its import table while this lives, RegCloseKey included: those
// of the thread that made it, and those of all threads. One at a time in a process.
class CRegistryCalls
{
public:
    explicit CRegistryCalls(HMODULE module);

    LONG OnThisThread() const { return m_OnThisThread; }
    LONG OnAnyThread() const { return m_OnAnyThread; }

private:
    template <class... Imports>
    void Hook(HMODULE module, Imports... imports);

    const DWORD m_Thread = GetCurrentThreadId();
    std::atomic<LONG> m_OnThisThread = 0;
    std::atomic<LONG> m_OnAnyThread = 0;
    std::list<CImportHook> m_Hooks;
};

// The registry calls that the DLL makes on the calling thread for a control's common work, on 100 profiles, 20 render
// presets, 100 applications and 8 streams of the default profile, while another process listens. Writes and reads are
// of a Float of the profile. The idle time counts the calls of all threads.
struct WorkCalls
{
    LONG initialize;
    LONG changedWrite;
    LONG unchangedWrite;
    LONG read;
    LONG idle;
};

WorkCalls CountWorkCalls(std::chrono::milliseconds idle);

// The most that each may make.
inline constexpr WorkCalls kWorkCallLimits = {
    .initialize = 6500, .changedWrite = 48, .unchangedWrite = 32, .read = 1, .idle = 0};

} // namespace Testing
