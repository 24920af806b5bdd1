#pragma once

#include "foundation/log.h"
#include "tests/support/journal.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace Testing
{

// The messages that the log passes while this lives, error records included: those of every thread, or of the one
// given. One at a time, and only in a test program that links the foundation.
class CLogCapture final : public CJournal<std::wstring>, private Common::Log::ALogSink
{
public:
    explicit CLogCapture(ELogLevel level = kLog_Debug, std::optional<DWORD> thread = std::nullopt) : m_Thread(thread)
    {
        Common::Log::CLogger::Instance().SetMaximumLevel(level);
        Common::Log::CLogger::Instance().SetSink(this);
    }

    ~CLogCapture() override
    {
        Common::Log::CLogger::Instance().SetSink(nullptr);
        Common::Log::CLogger::Instance().SetMaximumLevel(kLog_Warning);
    }

    // Whether one message holds all of the pieces.
    template <class... Pieces>
    bool Has(const Pieces&... pieces) const
    {
        return std::ranges::any_of(
            Entries(), [&](std::wstring_view message) { return ((message.find(pieces) != message.npos) && ...); });
    }

    // Empties the journal, and gives its error records as "<code> <function>".
    std::vector<std::wstring> TakeRecords()
    {
        constexpr std::wstring_view kStart = L"Error ";
        constexpr std::wstring_view kPlace = L" in function ";
        std::vector<std::wstring> records;
        for (const std::wstring& message : Take())
        {
            if (const std::size_t place = message.find(kPlace); message.starts_with(kStart) && place != message.npos)
            {
                const std::wstring rest = message.substr(place + kPlace.size());
                records.push_back(std::to_wstring(std::stoi(message.substr(kStart.size()))) + L' ' +
                                  rest.substr(0, rest.find(L": ")));
            }
        }
        return records;
    }

private:
    void Receive(const wchar_t* message, const char*) override
    {
        if (!m_Thread || *m_Thread == GetCurrentThreadId())
        {
            Add(message);
        }
    }
    void Receive(const char* message, const char* tag) override
    {
        const std::wstring wide(message, message + std::strlen(message));
        Receive(wide.c_str(), tag);
    }

    const std::optional<DWORD> m_Thread;
};

} // namespace Testing
