#include "foundation/error.h"

#include "foundation/log.h"
#include "foundation/text_buffer.h"

#include <exception>
#include <new>
#include <optional>

namespace Common::Error
{
namespace
{

// Guarded by the log's lock.
CTextBuffer<wchar_t, 256> g_RecordText;
CTextBuffer<wchar_t, 512> g_RecordMessage;
wchar_t g_SystemText[2048];
std::optional<bool> g_DebuggerAttached; // Decided at the first record, and never again.

// Each thread's count of the silences that live on it.
DWORD GetSilenceSlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

std::uintptr_t GetSilences()
{
    const DWORD slot = GetSilenceSlot();
    return slot == TLS_OUT_OF_INDEXES ? 0 : reinterpret_cast<std::uintptr_t>(TlsGetValue(slot));
}

void SetSilences(std::uintptr_t count)
{
    if (const DWORD slot = GetSilenceSlot(); slot != TLS_OUT_OF_INDEXES)
    {
        TlsSetValue(slot, reinterpret_cast<void*>(count));
    }
}

// Leaves the thread's last error as it was, for the record that may be of it.
bool IsSilenced()
{
    const DWORD error = GetLastError();
    const bool silenced = GetSilences() > 0;
    SetLastError(error);
    return silenced;
}

const wchar_t* GetErrorText(EErrorCode code)
{
    static constexpr std::pair<EErrorCode, const wchar_t*> kTexts[] = {
        {kErr_None, L"no error"},
        {kErr_OutOfMemory, L"out of memory"},
        {kErr_SystemError, L"unknown system error"},
        {kErr_ThirdPartyFramework, L"error in a third party framework"},
        {kErr_StlException, L"STL exception"},
        {kErr_CannotOpen, L"cannot open resource"},
        {kErr_CannotRead, L"cannot read resource"},
        {kErr_CannotWrite, L"cannot write to resource"},
        {kErr_AccessDenied, L"access denied"},
        {kErr_Timeout, L"the operation timed out"},
        {kErr_OutOfBounds, L"argument is out of bounds"},
        {kErr_InvalidParameter, L"invalid parameter"},
        {kErr_InvalidOperation, L"invalid operation in this context"},
        {kErr_AlreadyExists, L"resource or object already exists"},
        {kErr_NotFound, L"resource or object not found"},
        {kErr_NotSupported, L"this feature is not supported"},
        {kErr_Unavailable, L"unavailable resource, function or feature"},
        {kErr_NotImplemented, L"this feature has not been implemented yet"},
        {kErr_Unreachable, L"the code section should not be reached"},
        {kErr_Generic, L"generic error"},
    };
    for (const auto& [known, text] : kTexts)
    {
        if (known == code)
        {
            return text;
        }
    }
    return L"deprecated or unknown error code";
}

void OutputToDebugger()
{
    if (!g_DebuggerAttached)
    {
        g_DebuggerAttached = IsDebuggerPresent() != FALSE;
    }
    if (!*g_DebuggerAttached)
    {
        Log::WriteLineToDebugger(g_RecordMessage.Get());
    }
}

} // namespace

// NOLINTBEGIN(misc-no-recursion): each calls the other, but the inner Report has a format and ends the chain.
EErrorCode Report(const char* function, EErrorCode code, const wchar_t* format, ...)
{
    if (IsSilenced())
    {
        return code;
    }
    if (code == kErr_SystemError && !format)
    {
        return ReportSystemError(function, GetLastError());
    }

    const CScopedLock lock(Log::GetLock());
    if (format)
    {
        va_list arguments;
        va_start(arguments, format);
        g_RecordText.FormatV(format, arguments);
        va_end(arguments);
        g_RecordMessage.Format(L"Error %d in function %S: %s", code, function, g_RecordText.Get());
    }
    else
    {
        g_RecordMessage.Format(L"Error %d (%s) in function %S", code, GetErrorText(code), function);
    }
    g_RecordMessage.TrimLineBreaks();

    OutputToDebugger();
    Log::Write(kLog_Error, Log::kTag, L"%s", g_RecordMessage.Get());
    return code;
}

EErrorCode ReportSystemError(const char* function, DWORD error, const char* failingCall)
{
    if (IsSilenced())
    {
        return kErr_SystemError;
    }
    const CScopedLock lock(Log::GetLock());
    const bool known = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                      LANG_USER_DEFAULT, g_SystemText, ARRAYSIZE(g_SystemText), nullptr) != 0;
    const wchar_t* text = known ? g_SystemText : L"Unknown system error";

    return failingCall ? Report(function, kErr_SystemError, L"%S raised error %d: %s", failingCall, error, text)
                       : Report(function, kErr_SystemError, L"System error %d: %s", error, text);
}
// NOLINTEND(misc-no-recursion)

CSilence::CSilence()
{
    SetSilences(GetSilences() + 1);
}

CSilence::~CSilence()
{
    SetSilences(GetSilences() - 1);
}

EErrorCode ReportCurrentException(const char* function)
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return Report(function, kErr_OutOfMemory);
    }
    catch (const std::exception& exception)
    {
        return Report(function, kErr_StlException, L"STL exception: %S", exception.what());
    }
    catch (...)
    {
        return Report(function, kErr_Generic);
    }
}

} // namespace Common::Error
