#pragma once

#include "foundation/handles.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace AudioGraphSettings::Registry
{

// Keeps two processes from reading, changing and writing back the marks of one stream at the same time.
//
// It is a courtesy among processes that we do not control, so it never holds a caller up for long: where the mutex
// cannot be had, the update goes ahead without it.
class CMarksMutex
{
public:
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

    // The name that every process gives to the mutex of this stream.
    static std::wstring GetName(const std::wstring& productId, std::uint32_t streamNumber);

    // An empty name stands for no mutex.
    explicit CMarksMutex(const std::wstring& name);

private:
    bool Take();

    CHandle m_Mutex;
    std::atomic<bool> m_HolderIsStuck = false; // The last wait ran out: do not wait again until it has let go.
};

} // namespace AudioGraphSettings::Registry
