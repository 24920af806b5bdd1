#include "benchmarks/measuring.h"

#include "tests/support/com_client.h"
#include "tests/support/registry_calls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <span>

namespace Benchmark
{
namespace
{

// The machine code of: count the call, and go on to the function. RAX carries no argument.
#pragma pack(push, 1)
struct CountingStub
{
    BYTE loadCounter[2] = {0x48, 0xB8}; // mov rax, counter
    void* counter = nullptr;
    BYTE increment[3] = {0xF0, 0xFF, 0x00}; // lock inc dword [rax]
    BYTE loadFunction[2] = {0x48, 0xB8};    // mov rax, function
    void* function = nullptr;
    BYTE jump[2] = {0xFF, 0xE0}; // jmp rax
};
#pragma pack(pop)

std::span<void*> GetImportAddressTable(HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IAT];
    return {reinterpret_cast<void**>(base + table.VirtualAddress), table.Size / sizeof(void*)};
}

CCallCount* g_CurrentCount = nullptr;

// A few imports are variables.
bool IsCode(const void* address)
{
    MEMORY_BASIC_INFORMATION page = {};
    return VirtualQuery(address, &page, sizeof(page)) != 0 && (page.Protect & PAGE_EXECUTE_READ) != 0;
}

} // namespace

double Now()
{
    LARGE_INTEGER counter = {};
    LARGE_INTEGER frequency = {};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

Trial Timed(std::function<void()> work)
{
    return [work = std::move(work)] {
        CCallCount* const count = CCallCount::Current();
        std::optional<Testing::CRegistryCalls> calls;
        if (count)
        {
            calls.emplace(count->Module());
        }
        const double start = Now();
        work();
        const double time = Now() - start;
        if (count)
        {
            count->Add(calls->OnThisThread());
        }
        return time;
    };
}

CCallCount::CCallCount(HMODULE module) : m_Module(module)
{
    g_CurrentCount = this;
}

CCallCount::~CCallCount()
{
    g_CurrentCount = nullptr;
}

CCallCount* CCallCount::Current()
{
    return g_CurrentCount;
}

CComparison::CComparison(int rounds, const Trial& library, const Trial& bare)
{
    // The first call of anything loads it.
    library();
    bare();
    for (int round = 0; round < rounds; ++round)
    {
        m_Library.push_back(library());
        m_Bare.push_back(bare());
    }
    std::ranges::sort(m_Library);
    std::ranges::sort(m_Bare);

    const auto count = [](HMODULE module, const Trial& trial) {
        const CCallCount calls(module);
        trial();
        return calls.Calls();
    };
    m_LibraryCalls = count(Testing::ServerModule(), library);
    m_BareCalls = count(GetModuleHandleW(nullptr), bare);
}

void CComparison::PrintHeading()
{
    std::printf("%-52s %12s %12s %7s %7s %14s %11s\n", "medians, in microseconds; registry calls", "library",
                "bare loop", "ratio", "limit", "library calls", "bare calls");
}

void CComparison::Print(const std::string& work, double limit, int percentile) const
{
    const std::size_t index = m_Library.size() * percentile / 100;
    const double ratio = m_Library[index] / m_Bare[index];
    char limitText[16] = "";
    if (limit > 0)
    {
        std::snprintf(limitText, sizeof(limitText), "%.2f", limit);
    }
    std::printf("%-52s %12.1f %12.1f %7.2f %7s %14ld %11ld%s\n", work.c_str(), m_Library[index], m_Bare[index], ratio,
                limitText, m_LibraryCalls, m_BareCalls, limit > 0 && ratio > limit ? "  MISSED" : "");
    std::fflush(stdout);
}

std::size_t HeapBytesInUse()
{
    HANDLE heaps[64];
    const DWORD count = std::min<DWORD>(GetProcessHeaps(ARRAYSIZE(heaps), heaps), ARRAYSIZE(heaps));

    std::size_t bytes = 0;
    for (const HANDLE heap : std::span(heaps, count))
    {
        HeapLock(heap);
        for (PROCESS_HEAP_ENTRY entry = {}; HeapWalk(heap, &entry);)
        {
            bytes += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0 ? entry.cbData + entry.cbOverhead : 0;
        }
        HeapUnlock(heap);
    }
    return bytes;
}

LONG CountImportCalls(HMODULE module, const std::function<void()>& work)
{
    // Neither this nor the stubs are ever freed: a thread may have kept a stub's address.
    static std::atomic<LONG> calls;

    const std::span<void*> table = GetImportAddressTable(module);
    const std::vector originals(table.begin(), table.end());
    auto* stub = static_cast<CountingStub*>(
        VirtualAlloc(nullptr, table.size() * sizeof(CountingStub), MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    DWORD protection = 0;
    VirtualProtect(table.data(), table.size_bytes(), PAGE_READWRITE, &protection);

    calls = 0;
    for (void*& slot : table)
    {
        if (IsCode(slot))
        {
            *stub = {.counter = &calls, .function = slot};
            slot = stub++;
        }
    }
    work();
    std::ranges::copy(originals, table.begin());
    VirtualProtect(table.data(), table.size_bytes(), protection, &protection);
    return calls;
}

} // namespace Benchmark
