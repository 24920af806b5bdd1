#pragma once

#include "foundation/critical_section.h"
#include "foundation/handles.h"

#include <atomic>
#include <string>

namespace AudioGraphSettings::Registry
{

// A mutex that every process of a product shares, by the name of what it guards. Any thread may use it.
//
// It is a courtesy among processes that we do not control, so it never holds a caller up for long: where the mutex
// cannot be had, the work goes ahead without it. A holder that keeps it past the wait is taken to be stalled, and is
// waited for no more until the mutex is had again. Each spell without the mutex is recorded once for its name in a
// process, and a name that cannot be made or opened is tried again at the next hold.
class CProductMutex
{
public:
    // One inside another costs nothing.
    class [[nodiscard]] CHold
    {
    public:
        explicit CHold(CProductMutex& mutex) : m_Mutex(mutex), m_Taken(mutex.Take()) {}
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
        ~CHold();

    private:
        CProductMutex& m_Mutex;
        const bool m_Taken;
    };

    // The longest wait for a holder. It outlasts many times over the longest holds of the library's own, even in a
    // queue of them: one stream's load of a whole profile when a profile is chosen (at most 0.34 s with 64 live
    // streams, at a load of 60 on 15 cores), the loads of a new stream's three stores by an owner that cannot count
    // the changes (at most 0.13 s, beside 15 busy processes on 15 cores), or a write into 64 streams (0.03 s). So only
    // a holder that has stalled is passed by.
    static constexpr DWORD kLongestWaitMs = 5000;

    static std::wstring GetName(const std::wstring& purpose, const std::wstring& productId);

    // What goes without the mutex is recorded under the function named.
    CProductMutex(const std::wstring& purpose, const std::wstring& productId, const char* recordedAs);

private:
    // What this process knows of one name, shared by every object that uses it.
    struct NameState
    {
        std::atomic<bool> holderStalled = false; // A wait ran out: wait no more until the mutex has been had.
        std::atomic<bool> goingWithout = false;  // That was recorded, and the mutex has not been had since.
    };
    static NameState& GetState(const std::wstring& name);

    // Returns whether there is now something to release.
    bool Take();
    HANDLE Open();
    void GoWithout(DWORD error, const char* failingCall);

    const std::wstring m_Name;
    const char* const m_RecordedAs;
    NameState& m_State;
    std::atomic<DWORD> m_HoldingThread = 0;
    CCriticalSection m_Opening; // Guards the mutex until it is made.
    CHandle m_Mutex;
};

} // namespace AudioGraphSettings::Registry
