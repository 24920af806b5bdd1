#include "tests/stress/process_resources.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <set>

namespace Testing
{
namespace
{

// Wine's heap checking fills a freed block with a pattern, and lists it as busy for a while yet.
bool IsInUse(const PROCESS_HEAP_ENTRY& entry)
{
    constexpr DWORD kFreed = 0xFEEEFEEE;
    return (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 &&
           std::memcmp(entry.lpData, &kFreed, std::min<std::size_t>(entry.cbData, sizeof(kFreed))) != 0;
}

} // namespace

// Under Wine, GetProcessHandleCount always answers 0, and asking for the system's list of handles can crash the server.
// A new handle takes a free value, so those of a test stay low.
std::size_t CountHandles()
{
    // GoogleTest writes each failure to the debugger output, and the library each record. The first narrow line there
    // and the first wide one each open handles that the system keeps, so a failure would also look like a leak.
    OutputDebugStringA("");
    OutputDebugStringW(L"");

    constexpr ULONG kHighest = 0x1000;

    std::size_t count = 0;
    for (ULONG value = 4; value <= kHighest; value += 4)
    {
        DWORD flags = 0;
        count += GetHandleInformation(ULongToHandle(value), &flags) ? 1 : 0;
    }
    return count;
}

std::size_t CountThreads()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread = {};
    thread.dwSize = sizeof(thread);
    std::size_t count = 0;
    for (BOOL found = Thread32First(snapshot, &thread); found; found = Thread32Next(snapshot, &thread))
    {
        count += thread.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    EXPECT_GT(count, 0u) << "the system does not list its threads";
    return count;
}

std::size_t CountHeapBytes()
{
    std::size_t bytes = 0;
    for (const HANDLE heap : std::set{GetProcessHeap(), reinterpret_cast<HANDLE>(_get_heap_handle())})
    {
        HeapLock(heap);
        for (PROCESS_HEAP_ENTRY entry = {}; HeapWalk(heap, &entry);)
        {
            bytes += IsInUse(entry) ? entry.cbData : 0;
        }
        HeapUnlock(heap);
    }
    return bytes;
}

} // namespace Testing
