#pragma once

#include "tests/support/waiting.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace Testing
{

// What happened, in order: callbacks and hooks add to it on any thread, and the test waits for it and reads it.
template <class Entry>
class CJournal
{
public:
    void Add(Entry entry)
    {
        const std::scoped_lock lock(m_Mutex);
        m_Entries.push_back(std::move(entry));
    }

    std::vector<Entry> Entries() const
    {
        const std::scoped_lock lock(m_Mutex);
        return m_Entries;
    }

    // Empties the journal.
    std::vector<Entry> Take()
    {
        const std::scoped_lock lock(m_Mutex);
        return std::exchange(m_Entries, {});
    }

    std::size_t Size() const
    {
        const std::scoped_lock lock(m_Mutex);
        return m_Entries.size();
    }

    std::size_t Count(const Entry& entry) const
    {
        const std::scoped_lock lock(m_Mutex);
        return static_cast<std::size_t>(std::ranges::count(m_Entries, entry));
    }

    [[nodiscard]] bool WaitFor(const Entry& entry, std::size_t times = 1) const
    {
        return WaitUntil([&] { return Count(entry) >= times; });
    }

    [[nodiscard]] bool WaitForSize(std::size_t size) const
    {
        return WaitUntil([&] { return Size() >= size; });
    }

private:
    mutable std::mutex m_Mutex; // Guards the entries.
    std::vector<Entry> m_Entries;
};

} // namespace Testing
