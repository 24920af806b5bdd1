#include "foundation/error.h"

#include "tests/foundation/debugger_output.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <thread>

namespace Example
{

struct CWidget
{
    static const char* const* Name(int (*)(int) = nullptr)
    {
        static const char* const name = THIS_FUNCTION;
        return &name;
    }

    template <class Value>
    EErrorCode FailInLambda(Value) const
    {
        return [] { return REPORT_ERROR(kErr_Timeout); }();
    }
};

} // namespace Example

namespace Testing
{
namespace
{

using namespace Common::Error;
using testing::ElementsAre;

TEST(ErrorRecord, NamesTheCodeAndItsMeaning)
{
    constexpr wchar_t kUnknown[] = L"deprecated or unknown error code";
    const std::pair<int, std::wstring> cases[] = {
        {0, L"no error"},
        {1, L"out of memory"},
        {3, L"error in a third party framework"},
        {4, L"STL exception"},
        {5, L"cannot open resource"},
        {6, L"cannot read resource"},
        {7, L"cannot write to resource"},
        {8, L"access denied"},
        {9, L"the operation timed out"},
        {10, L"argument is out of bounds"},
        {11, L"invalid parameter"},
        {12, L"invalid operation in this context"},
        {13, L"resource or object already exists"},
        {14, L"resource or object not found"},
        {15, L"this feature is not supported"},
        {16, L"unavailable resource, function or feature"},
        {20, L"this feature has not been implemented yet"},
        {21, L"the code section should not be reached"},
        {22, L"generic error"},
        {-1, kUnknown},
        {17, kUnknown},
        {23, kUnknown},
    };
    CLogCapture log(kLog_Error);
    for (const auto& [code, text] : cases)
    {
        EXPECT_EQ(Report("A::B", static_cast<EErrorCode>(code)), code);
        EXPECT_THAT(log.Take(), ElementsAre(L"Error " + std::to_wstring(code) + L" (" + text + L") in function A::B"));
    }
}

TEST(ErrorRecord, CarriesTheQualifiedNameOfTheFunction)
{
    const CLogCapture log;
    EXPECT_STREQ(*Example::CWidget::Name(), "Example::CWidget::Name");
    EXPECT_EQ(Example::CWidget().FailInLambda(std::pair(1u, "a")), kErr_Timeout);
    EXPECT_THAT(log.Entries(),
                ElementsAre(L"Error 9 (the operation timed out) in function Example::CWidget::FailInLambda"));
}

TEST(ErrorRecord, IsFormattedOnceThenCutAndTrimmed)
{
    const CLogCapture log;
    EXPECT_EQ(Report("F", kErr_NotFound, L"%s %S\r\n%d\r\n\r\n", L"wide%s", "narrow", 3), kErr_NotFound);
    std::ignore = Report("F", kErr_NotFound, L"%s", std::wstring(300, L't').c_str());
    std::ignore = Report(std::string(600, 'f').c_str(), kErr_NotFound, L"lost");
    std::ignore = Report("F", kErr_SystemError, L"short");

    EXPECT_THAT(log.Entries(), ElementsAre(L"Error 14 in function F: wide%s narrow\r\n3",
                                           L"Error 14 in function F: " + std::wstring(255, L't'),
                                           (L"Error 14 in function " + std::wstring(600, L'f')).substr(0, 511),
                                           L"Error 2 in function F: short"));
}

TEST(ErrorRecord, OfASystemErrorHasTheTextOfTheSystem)
{
    wchar_t buffer[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, buffer, ARRAYSIZE(buffer), nullptr);
    ASSERT_TRUE(std::wstring_view(buffer).ends_with(L"\r\n"));
    const std::wstring denied(buffer, length - 2);

    const CLogCapture log;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(Report("F", kErr_SystemError), kErr_SystemError);
    EXPECT_EQ(ReportSystemError("F", ERROR_ACCESS_DENIED, "RegDeleteTreeW"), kErr_SystemError);
    EXPECT_EQ(ReportSystemError("F", 54321), kErr_SystemError);

    EXPECT_THAT(log.Entries(), ElementsAre(L"Error 2 in function F: System error 5: " + denied,
                                           L"Error 2 in function F: RegDeleteTreeW raised error 5: " + denied,
                                           L"Error 2 in function F: System error 54321: Unknown system error"));
}

TEST(ErrorRecord, StandsInForAnException)
{
    const CLogCapture log;
    EXPECT_EQ(ContainExceptions("F", [] {}), kErr_None);
    EXPECT_EQ(ContainExceptions("F", [] { throw std::bad_alloc(); }), kErr_OutOfMemory);
    EXPECT_EQ(ContainExceptions("F", [] { throw std::length_error("100%s"); }), kErr_StlException);
    EXPECT_EQ(ContainExceptions("F", [] { throw 1; }), kErr_Generic);

    EXPECT_THAT(log.Entries(),
                ElementsAre(L"Error 1 (out of memory) in function F", L"Error 4 in function F: STL exception: 100%s",
                            L"Error 22 (generic error) in function F"));
}

PROCESS_ROLE(FirstRecordWriter)
{
    const bool attachedAtFirst = arguments[0] == L"attached";
    DebuggerOutput debugger;
    for (const bool attached : {attachedAtFirst, !attachedAtFirst})
    {
        const CImportHook hook(IMPORT(IsDebuggerPresent), Returning(attached));
        std::ignore = Report("F", kErr_Generic, L"text");
        EXPECT_EQ(debugger.wide.Take(),
                  std::vector<std::wstring>(attachedAtFirst ? 1 : 2, L"Error 22 in function F: text\n"));
    }
}

TEST(ErrorRecord, GoesToTheDebuggerTwiceUnlessOneWasAttachedAtTheFirst)
{
    EXPECT_EQ(CChildProcess(FirstRecordWriter, {L"attached"}).Wait(), 0u);
    EXPECT_EQ(CChildProcess(FirstRecordWriter, {L"detached"}).Wait(), 0u);
}

// In a process of its own, so that what is done only the first time counts too.
PROCESS_ROLE(AllocationCounter)
{
    int allocations = 0;
    const auto count = [&](auto original, auto... sizes) {
        ++allocations;
        return original(sizes...);
    };
    const CImportHook mallocHook(IMPORT(malloc), count);
    const CImportHook callocHook(IMPORT(calloc), count);
    const CImportHook reallocHook(IMPORT(realloc), count);

    allocations = 0;
    std::ignore = Report("F", kErr_OutOfMemory);
    std::ignore = Report("F", kErr_NotFound, L"%s %S %d", L"wide", "narrow", 1);
    std::ignore = ReportSystemError("F", ERROR_OUTOFMEMORY, "Call");
    Common::Log::Write(kLog_Warning, "Tag", "%s", "narrow");
    EXPECT_EQ(allocations, 0);

    const std::string proof(100, ' ');
    EXPECT_GT(allocations, 0);
}

TEST(ErrorRecord, IsNotMadeOnAThreadWhileASilenceLivesThere)
{
    const CLogCapture log;
    {
        const CSilence silence;
        {
            const CSilence inner;
            EXPECT_EQ(Report("Inner", kErr_NotFound), kErr_NotFound);
        }
        EXPECT_EQ(ReportSystemError("Outer", ERROR_ACCESS_DENIED, "RegOpenKeyExW"), kErr_SystemError);
        std::thread([] { std::ignore = Report("OtherThread", kErr_Timeout); }).join();
    }
    std::ignore = Report("After", kErr_Timeout);
    EXPECT_THAT(log.Entries(), ElementsAre(testing::HasSubstr(L"OtherThread"), testing::HasSubstr(L"After")));
}

TEST(ErrorRecord, AllocatesNothing)
{
    EXPECT_EQ(CChildProcess(AllocationCounter).Wait(), 0u);
}

} // namespace
} // namespace Testing
