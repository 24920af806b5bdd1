#pragma once

#include "foundation/log.h"
#include "tests/support/journal.h"

#include <cstring>
#include <string>
#include <string_view>

namespace Testing
{

// The messages that the log passes while this lives, error records included. One at a time, and only in a test program
// that links the foundation.
class CLogCapture final : public CJournal<std::wstring>, private Common::Log::ALogSink
{
public:
    explicit CLogCapture(ELogLevel level = kLog_Debug)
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

private:
    void Receive(const wchar_t* message, const char*) override { Add(message); }
    void Receive(const char* message, const char*) override { Add({message, message + std::strlen(message)}); }
};

} // namespace Testing
