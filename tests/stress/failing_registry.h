#pragma once

#include "foundation/critical_section.h"
#include "tests/support/import_hook.h"

#include <list>
#include <optional>
#include <string_view>

namespace Testing
{

// Stands between the DLL and the registry. It must outlive the DLL's threads.
class CFailingRegistry
{
public:
    enum class EThreads
    {
        Caller, // The one that made this object.
        Others,
    };

    using Calls = std::vector<std::string_view>;

    explicit CFailingRegistry(EThreads threads);

    // Notes the calls that those threads make, and fails the one with this index.
    void Start(std::optional<std::size_t> failing);
    bool HasFailed() const { return m_HasFailed; }
    Calls Stop();

    // The indices that are worth failing: all of a short run. In a long one, a call is left out if an earlier one had
    // the very same calls around it, as in the middle of a loop.
    static std::vector<std::size_t> Sample(const Calls& calls);

private:
    template <class... Imports>
    void Hook(Imports... imports);
    bool NoteCall(std::string_view function);

    const EThreads m_Threads;
    const DWORD m_Caller = GetCurrentThreadId();
    std::atomic<bool> m_HasFailed = false;
    CCriticalSection m_Lock;      // Guards the two below. A std::mutex would open a handle when first contended.
    std::optional<Calls> m_Calls; // Nothing while it is stopped.
    std::optional<std::size_t> m_Failing;
    std::list<CImportHook> m_Hooks;
};

} // namespace Testing
