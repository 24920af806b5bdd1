#include "tests/support/child_process.h"

#include <gmock/gmock.h>

namespace
{

// Wine would end only the thread whose stack overflowed, and let the test pass.
LONG CALLBACK EndProcessOnStackOverflow(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    {
        TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    AddVectoredExceptionHandler(TRUE, EndProcessOnStackOverflow);
    const Testing::Arguments commandLine(argv, argv + argc);
    testing::InitGoogleMock(&argc, argv);
    if (const auto exitCode = Testing::CRole::PlayIfAsked(commandLine))
    {
        return *exitCode;
    }
    return RUN_ALL_TESTS();
}
