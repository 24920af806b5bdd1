#pragma once

#include <windows.h>

// The library's one lock. The thread that holds it may take it again. docs/architecture.md gives the lock order.
class CCriticalSection final
{
public:
    CCriticalSection() { InitializeCriticalSection(&m_Section); }
    ~CCriticalSection() { DeleteCriticalSection(&m_Section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_Section); }
    void Unlock() { LeaveCriticalSection(&m_Section); }
    [[nodiscard]] bool TryLock() { return TryEnterCriticalSection(&m_Section) != FALSE; }

private:
    CRITICAL_SECTION m_Section;
};

// Holds a lock for the length of a scope.
class [[nodiscard]] CScopedLock
{
public:
    explicit CScopedLock(CCriticalSection& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~CScopedLock() { m_Lock.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    CCriticalSection& m_Lock;
};
