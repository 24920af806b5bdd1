#pragma once

#include "foundation/function_name.h"

#include <windows.h>

#include <cstdint>
#include <tuple>
#include <type_traits>

// The result of every internal operation. The numbers show in the log. Drop one with "std::ignore =".
// clang-format off
enum [[nodiscard]] EErrorCode : std::int32_t
{
    kErr_None = 0,
    kErr_OutOfMemory = 1,
    kErr_SystemError = 2,
    kErr_ThirdPartyFramework = 3,
    kErr_StlException = 4,
    kErr_CannotOpen = 5,
    kErr_CannotRead = 6,
    kErr_CannotWrite = 7,
    kErr_AccessDenied = 8,
    kErr_Timeout = 9,
    kErr_OutOfBounds = 10, // Also: the caller's buffer is too small.
    kErr_InvalidParameter = 11,
    kErr_InvalidOperation = 12,
    kErr_AlreadyExists = 13,
    kErr_NotFound = 14,
    kErr_NotSupported = 15,
    kErr_Unavailable = 16,
    kErr_NotImplemented = 20,
    kErr_Unreachable = 21,
    kErr_Generic = 22,
};
// clang-format on

// Passes a failure on. It was recorded where it arose.
#define RETURN_IF_ERROR(expression)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const EErrorCode failure_ = (expression); failure_ != kErr_None)                                           \
        {                                                                                                              \
            return failure_;                                                                                           \
        }                                                                                                              \
    } while (false)

// Records a failure of the enclosing function, and yields its code: REPORT_ERROR(code[, format, arguments...]).
#define REPORT_ERROR(...) ::Common::Error::Report(THIS_FUNCTION, __VA_ARGS__)

// Records that a Win32 call of the enclosing function failed, and yields kErr_SystemError.
#define REPORT_SYSTEM_ERROR(error, call) ::Common::Error::ReportSystemError(THIS_FUNCTION, (error), (call))

// The error recorder. Any thread may call it; it allocates nothing and cannot fail.
namespace Common::Error
{

// Sends a one-line record to the debugger and to the log, and returns the code. In the format, %s is a wide text and
// %S a narrow one. kErr_SystemError without a format records the thread's last Win32 error.
EErrorCode Report(const char* function, EErrorCode code, const wchar_t* format = nullptr, ...);

// Records a Win32 error with the system's text for it, and returns kErr_SystemError.
EErrorCode ReportSystemError(const char* function, DWORD error, const char* failingCall = nullptr);

// While one lives, its thread records nothing: for work done ahead of time, which is done again, and recorded, when
// its time comes.
class [[nodiscard]] CSilence
{
public:
    CSilence();
    ~CSilence();
    CSilence(const CSilence&) = delete;
    CSilence& operator=(const CSilence&) = delete;
};

// Records the exception that is being handled, and returns the code that stands for it.
EErrorCode ReportCurrentException(const char* function);

// Runs the work, and passes on its code if it returns one. An exception that it throws is recorded and goes no further.
template <class Work>
EErrorCode ContainExceptions(const char* function, Work&& work) noexcept
{
    try
    {
        if constexpr (std::is_same_v<std::invoke_result_t<Work>, EErrorCode>)
        {
            return work();
        }
        else
        {
            work();
            return kErr_None;
        }
    }
    catch (...)
    {
        return ReportCurrentException(function);
    }
}

// For work that goes on after a failure, and answers with the first.
inline void KeepFirst(EErrorCode& first, EErrorCode next)
{
    if (first == kErr_None)
    {
        first = next;
    }
}

} // namespace Common::Error
