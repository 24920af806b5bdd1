#pragma once

#include "foundation/critical_section.h"
#include "foundation/handles.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>

enum ELogLevel : std::int32_t
{
    kLog_None = 0,
    kLog_Error = 1,
    kLog_Warning = 2,
    kLog_Info = 3,
    kLog_Debug = 4,
};

// The log. Any thread may write to it; it allocates nothing, and a message above the maximum level costs one test.
namespace Common::Log
{

inline constexpr char kTag[] = "Brivelle";

// Receives every message that passes, under the log's lock: it must not wait for a thread that may log.
class ALogSink
{
public:
    virtual ~ALogSink() = default;
    virtual void Receive(const wchar_t* message, const char* tag) = 0;
    virtual void Receive(const char* message, const char* tag) = 0;
};

struct TimeStamp
{
    std::tm time;     // Local time, with the full year in tm_year.
    wchar_t text[25]; // As asctime writes it, without the line break.
    std::int32_t line;
};

// Where messages go. The library itself never changes this: it logs errors and warnings to the debugger alone.
class CLogger
{
public:
    // Outlives every static object, so that their destructors can log. The file is closed at exit.
    static CLogger& Instance();

    bool Passes(ELogLevel level) const { return level <= m_MaximumLevel.load(std::memory_order_relaxed); }

    void SetMaximumLevel(ELogLevel level) { m_MaximumLevel = level; }

    // The sink stays the caller's. Once this returns, the one before is no longer called.
    void SetSink(ALogSink* sink);

    // Ends the file before, if any, with its closing lines.
    void SetFile(CFile file);

    // Hands a finished message to every output.
    template <class Char>
    void Output(const Char* message, const char* tag);

private:
    std::atomic<ELogLevel> m_MaximumLevel = kLog_Warning;

    // Guarded by the log's lock.
    CFile m_File;
    std::int32_t m_NextLine = 0;
    ALogSink* m_Sink = nullptr;
};

// Guards the buffers and outputs of the log and of the error recorder. It is the innermost lock of the library.
CCriticalSection& GetLock();

// In a format, %s is a text of the format's own width and %S one of the other. Messages are cut to 2047 characters.
void Write(ELogLevel level, const char* tag, const wchar_t* format, ...);
void Write(ELogLevel level, const char* tag, const char* format, ...);
void WriteV(ELogLevel level, const char* tag, const wchar_t* format, va_list arguments);
void WriteV(ELogLevel level, const char* tag, const char* format, va_list arguments);

template <class Char, class... Arguments>
void Debug(const Char* format, Arguments... arguments)
{
    Write(kLog_Debug, kTag, format, arguments...);
}

// Goes past the level and the other outputs. The caller holds the log's lock.
void WriteLineToDebugger(const wchar_t* message);
void WriteLineToDebugger(const char* message);

// Leaves the line number to the caller.
void GetTimeStamp(TimeStamp& stamp);

} // namespace Common::Log
