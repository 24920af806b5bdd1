/*
 * Wraps the DLL's registry imports so that one chosen call answers an I/O error without reaching
 * the registry. Start opens a recording, each hooked call asks NoteCall whether to fail, and Stop
 * hands back the names in call order. Sample picks from such a list the indices to pass to later
 * Starts.
 */
#include "tests/stress/failing_registry.h"

#include "tests/support/com_client.h"
#include "tests/support/native_registry.h"

#include <set>

namespace Testing
{

template <class... Imports>
void CFailingRegistry::Hook(Imports... imports)
{
    const auto failing = [this](std::string_view function) {
        // The name is captured by copy, as this lambda is stored in m_Hooks and outlives the
        // parameter.
        return [=, this](auto original, auto... arguments) {
            // The native call answers an NTSTATUS, the others a Win32 error.
            const auto failure = function.starts_with("Nt") ? kStatusRegistryIoFailed : ERROR_REGISTRY_IO_FAILED;
            return NoteCall(function) ? failure : original(arguments...);
        };
    };
    (m_Hooks.emplace_back(ServerModule(), imports, failing(imports.name)), ...);

    const std::set<std::string> known = {"RegCloseKey", imports.name...};
    for (const std::string& name : ImportsOf(ServerModule()))
    {
        EXPECT_TRUE(!IsRegistryCall(name) || known.contains(name)) << name << " never fails";
    }
}

CFailingRegistry::CFailingRegistry(EThreads threads) : m_Threads(threads)
{
    Hook(IMPORT(RegCopyTreeW), IMPORT(RegCreateKeyExW), IMPORT(RegDeleteKeyW), IMPORT(RegDeleteTreeW),
         IMPORT(RegDeleteValueW), IMPORT(RegEnumKeyW), IMPORT(RegEnumValueW), IMPORT(RegGetValueW),
         IMPORT(RegNotifyChangeKeyValue), IMPORT(RegOpenKeyExW), IMPORT(RegQueryInfoKeyW), IMPORT(RegQueryValueExW),
         IMPORT(RegSetValueExW), IMPORT(NtDeleteKey));
}

void CFailingRegistry::Start(std::optional<std::size_t> failing)
{
    const CScopedLock lock(m_Lock);
    m_Calls.emplace();
    m_Failing = failing;
    m_HasFailed = false;
}

CFailingRegistry::Calls CFailingRegistry::Stop()
{
    const CScopedLock lock(m_Lock);
    return std::exchange(m_Calls, std::nullopt).value();
}

// Returns whether the call is to fail.
bool CFailingRegistry::NoteCall(std::string_view function)
{
    const CScopedLock lock(m_Lock);
    // With Caller, calls from other threads pass through uncounted; with Others, those of the
    // caller do.
    if (!m_Calls || (GetCurrentThreadId() == m_Caller) != (m_Threads == EThreads::Caller))
    {
        return false;
    }
    // The size before the push is this call's index. An empty m_Failing equals no size, so such a
    // run only records.
    const bool fails = m_Calls->size() == m_Failing;
    m_Calls->push_back(function);
    m_HasFailed = m_HasFailed || fails;
    return fails;
}

std::vector<std::size_t> CFailingRegistry::Sample(const Calls& calls)
{
    constexpr std::size_t kShortRun = 200;
    constexpr std::size_t kNeighbours = 6;

    std::vector<std::size_t> indices;
    std::set<Calls> seen;
    for (std::size_t index = 0; index < calls.size(); ++index)
    {
        // Up to six calls before this one, itself and up to five after. Of 300 equal calls,
        // indices 0 to 6 give windows of 6 to 12 calls and stay; later windows repeat one of
        // these.
        const Calls surroundings(calls.data() + index - std::min(index, kNeighbours),
                                 calls.data() + std::min(index + kNeighbours, calls.size()));
        if (calls.size() <= kShortRun || seen.insert(surroundings).second)
        {
            indices.push_back(index);
        }
    }
    return indices;
}

} // namespace Testing
