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

Trial Timed(std::function<void()> work);

// The times of the library and of the bare calls, taken in turn so that both meet the same machine.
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
};

// The blocks in use, in all heaps of the process.
std::size_t HeapBytesInUse();

// The calls that the module makes through its import table, on any thread, while the work runs.
LONG CountImportCalls(HMODULE module, const std::function<void()>& work);

} // namespace Benchmark
