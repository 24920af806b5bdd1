#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <malloc.h>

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

// Wine's heap checking marks the tail of a block and all of a freed one, but looks at the marks only when it is asked.
void CheckHeap(const void* block = nullptr)
{
    const auto runtimeHeap = reinterpret_cast<HANDLE>(_get_heap_handle());
    if (!HeapValidate(runtimeHeap, 0, block) || (!block && !HeapValidate(GetProcessHeap(), 0, nullptr)))
    {
        std::fputs("The heap is damaged.\n", stderr);
        std::abort();
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    AddVectoredExceptionHandler(TRUE, EndProcessOnStackOverflow);
    const Testing::CImportHook checkOnFree(IMPORT(free), [](auto original, void* block) {
        if (block)
        {
            CheckHeap(block);
        }
        original(block);
    });

    const Testing::Arguments commandLine(argv, argv + argc);
    testing::InitGoogleMock(&argc, argv);
    const std::optional<int> roleExitCode = Testing::CRole::PlayIfAsked(commandLine);
    const int exitCode = roleExitCode ? *roleExitCode : RUN_ALL_TESTS();
    CheckHeap();
    return exitCode;
}
