#pragma once

#include "foundation/error.h"
#include "foundation/handles.h"

#include <cstddef>
#include <functional>

// A thread of the library's own. It does not initialise COM, and no exception leaves it.
class CThread
{
public:
    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    ~CThread() { Join(); }

    // A failure is recorded under the owner's name. The body's result is the exit code. The body, with all that it
    // captured, is destroyed on the new thread. A stack size of 0 is the host program's default.
    EErrorCode Start(const char* owner, std::function<DWORD()> body, std::size_t stackSize = 0);

    // Waits for the thread to end, then lets go of it. On the thread itself it only lets go.
    void Join();

    // Lets go of the thread, which runs on, and hands over its handle.
    CHandle Detach() { return std::move(m_Handle); }

    bool IsCurrent() const { return m_Handle && m_Id == GetCurrentThreadId(); }
    HANDLE GetHandle() const { return m_Handle.Get(); }

private:
    CHandle m_Handle;
    DWORD m_Id = 0;
};

enum class EEventReset
{
    Automatic,
    Manual,
};

// Makes an event that is not signalled. A failure is recorded under the owner's name.
EErrorCode MakeEvent(const char* owner, EEventReset reset, CHandle& event);

inline bool IsSignalled(const CHandle& event)
{
    return WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}
