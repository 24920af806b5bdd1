#pragma once

#include "foundation/handles.h"

#include <atomic>
#include <string>

namespace AudioGraphSettings::Registry
{

// A mutex that every process of a product shares, by the name of what it guards. Any thread may use it.
//
// It is a courtesy among processes that we do not control, so it never holds a caller up for long: where the mutex
// cannot be had, the work goes ahead without it.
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

    static std::wstring GetName(const std::wstring& purpose, const std::wstring& productId);

    CProductMutex(const std::wstring& purpose, const std::wstring& productId);

private:
    // Returns whether there is now something to release.
    bool Take();

    CHandle m_Mutex;
    std::atomic<DWORD> m_HoldingThread = 0;
    std::atomic<bool> m_HolderIsStuck = false; // The last wait ran out: do not wait again until it has let go.
};

} // namespace AudioGraphSettings::Registry
