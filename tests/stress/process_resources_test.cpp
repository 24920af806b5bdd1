// The counts by which the stress tests find a leak see only what the code under test keeps.

#include "tests/stress/process_resources.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace Testing
{
namespace
{

TEST(ProcessResources, LinesToTheDebuggerOpenNoHandle)
{
    const std::size_t handles = CountHandles();
    OutputDebugStringA("A failure, as GoogleTest reports it\n");
    OutputDebugStringW(L"A record, as the library writes it\n");
    EXPECT_EQ(CountHandles(), handles);
}

} // namespace
} // namespace Testing
