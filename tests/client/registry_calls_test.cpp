#include "tests/support/com_client.h"
#include "tests/support/registry_calls.h"

namespace Testing
{
namespace
{

// Under Wine each registry call costs 10 to 40 microseconds, so these are what the time of a control follows.
TEST(RegistryCalls, StayWithinTheirLimits)
{
    const CApartment apartment;
    const WorkCalls calls = CountWorkCalls(std::chrono::milliseconds(0));
    EXPECT_LE(calls.initialize, 6500);
    EXPECT_LE(calls.changedWrite, 40);
    EXPECT_LE(calls.unchangedWrite, 24);
    EXPECT_LE(calls.read, 1);
}

} // namespace
} // namespace Testing
