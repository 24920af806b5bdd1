#include "foundation/log.h"

#include "foundation/no_destructor.h"
#include "foundation/text_buffer.h"

#include <cstdlib>
#include <cwchar>

namespace Common::Log
{
namespace
{

constexpr std::size_t kMessageSize = 2048;

// Guarded by the log's lock.
template <class Char>
CTextBuffer<Char, kMessageSize> g_Message;
template <class Char>
CTextBuffer<Char, kMessageSize> g_DebuggerLine;

void WriteLineToFile(std::FILE* file, const TimeStamp& stamp, const wchar_t* message)
{
    const std::tm& time = stamp.time;
    std::fwprintf(file, L"%08d\t%02d:%02d:%02d\t%ls\n", stamp.line, time.tm_hour, time.tm_min, time.tm_sec, message);
}

void WriteLineToFile(std::FILE* file, const TimeStamp& stamp, const char* message)
{
    const std::tm& time = stamp.time;
    std::fprintf(file, "%08d\t%02d:%02d:%02d\t%s\n", stamp.line, time.tm_hour, time.tm_min, time.tm_sec, message);
}

template <class Char>
void FormatAndOutput(ELogLevel level, const char* tag, const Char* format, va_list arguments)
{
    CLogger& logger = CLogger::Instance();
    if (!logger.Passes(level) || !format)
    {
        return;
    }
    const CScopedLock lock(GetLock());
    g_Message<Char>.FormatV(format, arguments);
    logger.Output(g_Message<Char>.Get(), tag);
}

} // namespace

CLogger& CLogger::Instance()
{
    static CNoDestructor<CLogger> instance;
    return *instance;
}

void CLogger::SetSink(ALogSink* sink)
{
    const CScopedLock lock(GetLock());
    m_Sink = sink;
}

void CLogger::SetFile(CFile file)
{
    // Only a host that logs to a file takes the lock at exit, when a thread that was ended may still hold it.
    [[maybe_unused]] static const int closesAtExit = std::atexit([] { Instance().SetFile({}); });

    const CScopedLock lock(GetLock());
    if (m_File)
    {
        TimeStamp stamp = {};
        GetTimeStamp(stamp);
        std::fputs("--------------------------------------------------------------------------------\n", m_File.Get());
        std::fwprintf(m_File.Get(), L"Log stopped %ls\n", stamp.text);
    }
    m_File = std::move(file);
}

template <class Char>
void CLogger::Output(const Char* message, const char* tag)
{
    if (m_MaximumLevel != kLog_None)
    {
        WriteLineToDebugger(message);
        if (m_File)
        {
            TimeStamp stamp = {};
            GetTimeStamp(stamp);
            stamp.line = m_NextLine++;
            WriteLineToFile(m_File.Get(), stamp, message);
            std::fflush(m_File.Get());
        }
    }
    if (m_Sink)
    {
        m_Sink->Receive(message, tag);
    }
}

CCriticalSection& GetLock()
{
    static CNoDestructor<CCriticalSection> lock;
    return *lock;
}

void Write(ELogLevel level, const char* tag, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteV(level, tag, format, arguments);
    va_end(arguments);
}

void Write(ELogLevel level, const char* tag, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WriteV(level, tag, format, arguments);
    va_end(arguments);
}

void WriteV(ELogLevel level, const char* tag, const wchar_t* format, va_list arguments)
{
    FormatAndOutput(level, tag, format, arguments);
}

void WriteV(ELogLevel level, const char* tag, const char* format, va_list arguments)
{
    FormatAndOutput(level, tag, format, arguments);
}

void WriteLineToDebugger(const wchar_t* message)
{
    g_DebuggerLine<wchar_t>.Format(L"%s\n", message);
    OutputDebugStringW(g_DebuggerLine<wchar_t>.Get());
}

void WriteLineToDebugger(const char* message)
{
    g_DebuggerLine<char>.Format("%s\n", message);
    OutputDebugStringA(g_DebuggerLine<char>.Get());
}

void GetTimeStamp(TimeStamp& stamp)
{
    const std::time_t now = std::time(nullptr);

    const CScopedLock lock(GetLock()); // Both results live in the C runtime's static storage.
    const std::tm* local = std::localtime(&now);
    stamp.time = local ? *local : std::tm{};
    const wchar_t* text = _wasctime(&stamp.time);
    lstrcpynW(stamp.text, text ? text : L"", ARRAYSIZE(stamp.text));
    stamp.time.tm_year += 1900;
}

} // namespace Common::Log
