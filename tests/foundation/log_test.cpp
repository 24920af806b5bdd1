#include "foundation/log.h"

#include "tests/foundation/debugger_output.h"
#include "tests/support/child_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace Testing
{
namespace
{

using namespace Common::Log;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StrEq;

TEST(Log, PassesErrorsAndWarningsToTheDebuggerByDefault)
{
    const DebuggerOutput debugger;
    for (const ELogLevel level : {kLog_Error, kLog_Warning, kLog_Info, kLog_Debug})
    {
        Write(level, kTag, L"%s %S %d", L"wide", "narrow", level);
        Write(level, kTag, "%s %S %d", "narrow", L"wide", level);
    }
    Write(kLog_Error, kTag, static_cast<const wchar_t*>(nullptr));

    EXPECT_THAT(debugger.wide.Entries(), ElementsAre(L"wide narrow 1\n", L"wide narrow 2\n"));
    EXPECT_THAT(debugger.narrow.Entries(), ElementsAre("narrow wide 1\n", "narrow wide 2\n"));
}

TEST(Log, CutsALongMessage)
{
    DebuggerOutput debugger;
    CLogCapture log;
    for (const auto& [length, kept, end] : {std::tuple(3000, 2047, ""), {2047, 2047, ""}, {2046, 2046, "\n"}})
    {
        Debug(L"%s", std::wstring(length, L'x').c_str());
        Debug("%s", std::string(length, 'x').c_str());

        const std::string line = std::string(kept, 'x') + end;
        EXPECT_EQ(log.Take(), std::vector(2, std::wstring(kept, L'x')));
        EXPECT_THAT(debugger.wide.Take(), ElementsAre(std::wstring(line.begin(), line.end())));
        EXPECT_THAT(debugger.narrow.Take(), ElementsAre(line));
    }
}

TEST(Log, GivesTheSinkTheTagAndServesItEvenWhenAllElseIsOff)
{
    struct CSink : ALogSink
    {
        MOCK_METHOD(void, Receive, (const wchar_t*, const char*), (override));
        MOCK_METHOD(void, Receive, (const char*, const char*), (override));
    };
    testing::StrictMock<CSink> sink;
    EXPECT_CALL(sink, Receive(testing::Matcher<const wchar_t*>(StrEq(L"wide")), StrEq("Brivelle")));
    EXPECT_CALL(sink, Receive(testing::Matcher<const char*>(StrEq("narrow")), StrEq("Other")));

    const DebuggerOutput debugger;
    const CLogCapture off(kLog_None);
    CLogger::Instance().SetSink(&sink);
    Write(kLog_None, kTag, L"wide");
    Write(kLog_None, "Other", "narrow");
    Write(kLog_Error, kTag, L"above the level");

    EXPECT_THAT(debugger.wide.Entries(), IsEmpty());
    EXPECT_THAT(debugger.narrow.Entries(), IsEmpty());
}

TEST(Log, KeepsTheMessagesOfThreadsWhole)
{
    constexpr std::size_t kTimes = 200;
    const std::wstring messages[] = {std::wstring(900, L'a'), std::wstring(500, L'b'), std::wstring(100, L'c')};
    const CLogCapture log;
    {
        std::vector<std::jthread> threads;
        for (const std::wstring& message : messages)
        {
            threads.emplace_back([&] {
                for (std::size_t time = 0; time < kTimes; ++time)
                {
                    Debug(L"%s", message.c_str());
                }
            });
        }
    }
    for (const std::wstring& message : messages)
    {
        EXPECT_EQ(log.Count(message), kTimes);
    }
}

TEST(Log, StampsWithTheLocalTimeAndTheFullYear)
{
    const std::time_t before = std::time(nullptr);
    TimeStamp stamp = {};
    GetTimeStamp(stamp);

    stamp.time.tm_year -= 1900;
    EXPECT_GE(std::mktime(&stamp.time), before);
    EXPECT_LE(std::mktime(&stamp.time), std::time(nullptr));
    EXPECT_EQ(stamp.text + std::wstring(L"\n"), _wasctime(&stamp.time));
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

PROCESS_ROLE(FileLogger)
{
    Write(kLog_Error, kTag, L"before the file");
    CLogger::Instance().SetFile(CFile(_wfopen(arguments[0].c_str(), L"w")));
    Write(kLog_Error, kTag, L"wide %d", 1);
    Write(kLog_Info, kTag, L"above the level");
    Write(kLog_Warning, kTag, "narrow %d", 2);
    EXPECT_THAT(ReadText(arguments[0]), testing::EndsWith("narrow 2\n"));
}

TEST(Log, NumbersTheLinesOfItsFileAndClosesItAtExit)
{
    const CTemporaryFile file;
    EXPECT_EQ(CChildProcess(FileLogger, {file.Path()}).Wait(), 0u);

    const std::regex expected(R"(00000000\t\d\d:\d\d:\d\d\twide 1\n)"
                              R"(00000001\t\d\d:\d\d:\d\d\tnarrow 2\n)"
                              R"(-{80}\nLog stopped \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\n)");
    EXPECT_TRUE(std::regex_match(ReadText(file.Path()), expected)) << file.Read();
}

} // namespace
} // namespace Testing
