#pragma once

#include "foundation/handles.h"

#include <atomic>
#include <string>

namespace AudioGraphSettings::Registry
{

// Keeps two processes from reading, changing and writing back the marks of a stream at the same time. There is one
// for all the streams of a product, so that a write into many of them need take it only once. Any thread may use it.
//
// It is a courtesy among processes that we do not control, so it never holds a caller up for long: where the mutex
// cannot be had, the update goes ahead without it.
class CMarksMutex
{
public:
    // One inside another costs nothing.
    class [[nodiscard]] CHold
    {
    public:
        explicit CHold(CMarksMutex& mutex) : m_Mutex(mutex), m_Taken(mutex.Take()) {}
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
        ~CHold();

    private:
        CMarksMutex& m_Mutex;
        const bool m_Taken;
    };

    static std::wstring GetName(const std::wstring& productId);

    explicit CMarksMutex(const std::wstring& productId);

private:
    // Returns whether there is now something to release.
    bool Take();

    CHandle m_Mutex;
    std::atomic<DWORD> m_HoldingThread = 0;
    std::atomic<bool> m_HolderIsStuck = false; // The last wait ran out: do not wait again until it has let go.
};

} // namespace AudioGraphSettings::Registry
