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
    EXPECT_LE(calls.initialize, kWorkCallLimits.initialize);
    EXPECT_LE(calls.changedWrite, kWorkCallLimits.changedWrite);
    EXPECT_LE(calls.unchangedWrite, kWorkCallLimits.unchangedWrite);
    EXPECT_LE(calls.read, kWorkCallLimits.read);
}

} // namespace
} // namespace Testing
