#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Benchmark
{

// In microseconds, on a clock that all processes share.
double Now();

// Does the work once, and gives the microseconds that it took.
using Trial = std::function<double()>;

// While a CCallCount lives, a trial of this also counts the registry calls of its work.
Trial Timed(std::function<void()> work);

// Counts the registry calls that the module makes on this thread in the work of the trials that run meanwhile.
class CCallCount
{
public:
    explicit CCallCount(HMODULE module);
    ~CCallCount();
    CCallCount(const CCallCount&) = delete;
    CCallCount& operator=(const CCallCount&) = delete;

    static CCallCount* Current();
    HMODULE Module() const { return m_Module; }
    LONG Calls() const { return m_Calls; }
    void Add(LONG calls) { m_Calls += calls; }

private:
    const HMODULE m_Module;
    LONG m_Calls = 0;
};

// The times of the library and of the bare calls, taken in turn so that both meet the same machine, and the registry
// calls of one more trial of each.
class CComparison
{
public:
    CComparison(int rounds, const Trial& library, const Trial& bare);

    // One row of the table. A limit of 0 is none.
    void Print(const std::string& work, double limit = 0, int percentile = 50) const;
    static void PrintHeading();

private:
    std::vector<double> m_Library; // Both sorted.
    std::vector<double> m_Bare;
    LONG m_LibraryCalls = 0;
    LONG m_BareCalls = 0;
};

// The blocks in use, in all heaps of the process.
std::size_t HeapBytesInUse();

// The calls that the module makes through its import table, on any thread, while the work runs.
LONG CountImportCalls(HMODULE module, const std::function<void()>& work);

} // namespace Benchmark
