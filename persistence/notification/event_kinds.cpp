/*
 * Reads the values of an event back from its key, and creates keys named by the performance
 * counter without taking over one that exists.
 */
#include "persistence/notification/event_kinds.h"

#include "foundation/registry_helper.h"

namespace AudioGraphSettings::Registry
{

std::wstring ReadCounterName()
{
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    return std::to_wstring(counter.QuadPart);
}

bool ReadEvent(HKEY kindKey, const wchar_t* name, const EventKind& kind, GUID& id, DWORD& number)
{
    using namespace Win32Helper::RegistryHelper;

    CRegistryKey event;
    // Both start out filled, so that a kind whose idName or numberName is null passes the test
    // below. An optional that is empty after its read means that the value is missing.
    std::optional<GUID> storedId = GUID{};
    std::optional<DWORD> storedNumber = 0;
    if (OpenSubKey(kindKey, name, event) != kErr_None ||
        (kind.idName && TryGetGuidValue(event.Get(), kind.idName, storedId) != kErr_None) || !storedId ||
        (kind.numberName && TryGetDwValue(event.Get(), kind.numberName, storedNumber) != kErr_None) || !storedNumber)
    {
        return false;
    }
    // Set only once both values are in hand, so a false return leaves the caller's variables
    // untouched.
    id = *storedId;
    number = *storedNumber;
    return true;
}

EErrorCode CreateCounterKey(HKEY parent, std::wstring& name, CRegistryKey& key)
{
    constexpr int kMaxAttempts = 100; // Each takes many ticks of the counter.

    for (int attempt = 1;; ++attempt)
    {
        CRegistryKey created;
        const EErrorCode code =
            Win32Helper::RegistryHelper::CreateSubKey(parent, name.c_str(), REG_OPTION_VOLATILE, created);
        if (code == kErr_None)
        {
            key = std::move(created);
        }
        // Only a taken name is worth another try. After the hundredth, kErr_AlreadyExists goes
        // back to the caller.
        if (code != kErr_AlreadyExists || attempt == kMaxAttempts)
        {
            return code;
        }
        name = ReadCounterName();
    }
}

} // namespace AudioGraphSettings::Registry
