#include "automation/streams/stream_manager.h"

#include "tests/automation/loaded_product.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"

namespace Testing
{
namespace
{

using AudioGraphSettings::CStreamManager;

class StreamManager : public LoadedProduct
{
protected:
    std::vector<std::uint32_t> Walk() const
    {
        std::vector<std::uint32_t> numbers;
        Streams().ForEachStream([&](auto& stream) { numbers.push_back(stream.GetStreamId()); });
        return numbers;
    }

    const GUID m_Player = m_Tree.AddApplication(L"player.exe", m_Tree.DefaultProfile());
};

TEST_F(StreamManager, OpensTheStreamsThatExistAndWalksThemByUnsignedNumber)
{
    for (const DWORD number : {12, 3, 0})
    {
        m_Tree.AddStream(number, L"player.exe");
    }
    StoreString(m_Tree.Key(L"Streams").Create(L"-2"), L"kSet_StreamApplicationName", L"player.exe");
    m_Tree.AddStream(5, L"unknown.exe");
    m_Tree.Key(L"Streams").Create(L"NoNumber");

    const CLogCapture log;
    Load();
    EXPECT_THAT(Walk(), ElementsAre(0, 3, 12, 0xFFFFFFFE));
    EXPECT_TRUE(log.Has(L"Error 13 ", L"AudioGraphSettings::CStreamManager::AddStream")) << "NoNumber is tried as 0.";
}

TEST_F(StreamManager, OpensTheStreamsThatArriveAfterAnInstallerMadeStreamsOrApplicationsAgain)
{
    // What the arrival of a stream records, and how many keys it opens.
    const auto arrive = [&](DWORD number) {
        m_Tree.AddStream(number, L"player.exe");
        CLogCapture log;
        int opened = 0;
        const CImportHook hook(IMPORT(RegOpenKeyExW), [&](auto original, auto... arguments) {
            ++opened;
            return original(arguments...);
        });
        Streams().StreamAdded(m_Player, number);
        return std::pair(log.TakeRecords(), opened);
    };
    const auto expected = arrive(1);

    // The installer deletes the key under a live manager and makes it again, with the player's entry.
    DWORD number = 1;
    for (const wchar_t* remade : {L"Streams", L"Applications"})
    {
        SCOPED_TRACE(remade);
        Load();
        m_Tree.Root().DeleteTree(remade);
        m_Tree.Root().Create(remade);
        m_Tree.AddApplication(L"player.exe", m_Tree.DefaultProfile(), m_Player);

        EXPECT_EQ(arrive(++number).first, expected.first) << "The first stream opens the new keys.";
        EXPECT_EQ(arrive(++number), expected) << "A later stream is opened below them.";
        Streams().WriteSetting(kSetS_Profile, m_Tree.DefaultProfile(), kSet_CompressorBandNbr, 5);
        for (const DWORD arrived : {number - 1, number})
        {
            EXPECT_EQ(m_Tree.Stream(arrived).GetDword(L"kSet_CompressorBandNbr"), 5U) << arrived;
        }
    }
}

TEST_F(StreamManager, CountsByDeviceAndForAnApplicationOnlyWhatPlays)
{
    m_Tree.AddStream(1, L"player.exe", kSetD_Render);
    m_Tree.AddStream(2, L"player.exe").SetText(L"kSet_StreamAnalogDeviceId", L"damaged");
    m_Tree.AddStream(3, L"player.exe", kSetD_RenderCommunication);
    m_Tree.AddStream(4, L"player.exe", kSetD_Capture);
    m_Tree.AddStream(5, L"Default", kSetD_Render);
    Load();

    const CLogCapture log;
    EXPECT_EQ(Get(Application(m_Player), &ICVApplication::GetStreamCount), 2);
    EXPECT_EQ(Streams().GetStreamCount(kSetD_Render), 2);
    EXPECT_EQ(Streams().GetStreamCount(kSetD_Capture), 1);
    EXPECT_EQ(
        log.Count(L"AudioGraphSettings::CStreamManager::GetStreamCount: Error on ReadSetting on an stream object"), 2U);
}

TEST_F(StreamManager, EndsUpWithTheStreamThatExistsHoweverEventsOvertakeEachOther)
{
    // The owner makes (m) and deletes (d) the key. We hear (A) of a stream after its key is made, but of its removal
    // (R) at any time from just before its key is deleted. We may also walk (w), or start (s), in between.
    const std::pair<std::string_view, bool> histories[] = {
        {"mA", true},        {"mAA", true},       {"R", false},     {"mAdR", false},  {"mARd", false},
        {"mARwd", false},    {"mRAd", false},     {"mRwAd", false}, {"mRdA", false},  {"mdAR", false},
        {"msRd", false},     {"mARdmA", true},    {"mAdmRA", true}, {"mAdmAR", true}, {"mdmRAA", true},
        {"mAdmARRd", false}, {"mAdmRRAd", false},
    };
    DWORD number = 0;
    for (const auto& [history, live] : histories)
    {
        SCOPED_TRACE(history);
        const std::wstring name = std::to_wstring(++number);
        const std::map<char, std::function<void()>> steps = {
            {'m', [&] { m_Tree.AddStream(number, L"player.exe"); }},
            {'d', [&] { m_Tree.Key(L"Streams").DeleteTree(name); }},
            {'A', [&] { Streams().StreamAdded(m_Player, number); }},
            {'R', [&] { Streams().StreamRemoved(m_Player, number); }},
            {'w', [&] { Walk(); }},
            {'s', [&] { Load(); }},
        };
        for (const char step : history)
        {
            steps.at(step)();
        }

        EXPECT_EQ(std::ranges::count(Walk(), number), live ? 1 : 0);
        if (live)
        {
            Streams().WriteSetting(kSetS_Global, {}, kSet_CompressorBandNbr, 5);
            EXPECT_EQ(m_Tree.Stream(number).GetDword(L"kSet_CompressorBandNbr"), 5U);
        }
    }
}

// A change reaches a stream as soon as its announcement waits in the client key, also in the place of an earlier
// stream of its number that is gone, but the stream counts only once the announcement has been delivered. What the
// change finds there records nothing, and each delivery records what it would have recorded without.
TEST_F(StreamManager, ReachesAStreamWhoseAnnouncementWaitsAndCountsItOnceDelivered)
{
    const GUID game = m_Tree.AddApplication(L"game.exe", m_Tree.AddProfile(L"Games"));
    const GUID games = m_Tree.Application(L"game.exe").GetGuid(L"ProfileId").value();
    m_Tree.AddStream(1, L"player.exe");
    m_Tree.AddStream(2, L"player.exe");
    m_Tree.AddStream(8, L"game.exe");
    Load();
    CRegistryKey waiting;
    ASSERT_EQ(RegOpenKeyExW(m_Client.Key().Get(), L"StreamAdded", 0, KEY_READ, waiting.Put()), ERROR_SUCCESS);
    Streams().SetWaitingAnnouncements(std::move(waiting));

    // Stream 8 is made again; 6 does not open, 9 has no key, and the announcement of 10 is still being written.
    m_Tree.Key(L"Streams").DeleteTree(L"8");
    for (const DWORD number : {7, 8, 10})
    {
        m_Tree.AddStream(number, L"game.exe");
    }
    m_Tree.AddStream(6, L"unknown.exe");
    for (const DWORD number : {7, 8, 6, 9})
    {
        m_Tree.Send({L"StreamAdded", game, number});
    }
    const CRawKey unwritten = CreateCounterKey(m_Client.Key().Open(L"StreamAdded"));
    unwritten.SetGuid(L"AppId", game);

    // Each writes two streams, and reads the profile of four. Only the first finds the announcements.
    CLogCapture log;
    const auto write = [&](const GUID& profile, std::int32_t value) {
        Streams().WriteSetting(kSetS_Profile, profile, kSet_CompressorBandNbr, value);
        return log.TakeRecords();
    };
    EXPECT_EQ(write(m_Tree.DefaultProfile(), 4), write(games, 5));
    for (const DWORD number : {1, 2, 7, 8})
    {
        EXPECT_EQ(m_Tree.Stream(number).GetDword(L"kSet_CompressorBandNbr"), number < 7 ? 4U : 5U) << number;
    }
    EXPECT_FALSE(m_Tree.Stream(10).HasValue(L"kSet_CompressorBandNbr"));
    EXPECT_EQ(Streams().GetStreamCount(kSetD_Render), 2);
    EXPECT_THAT(Walk(), ElementsAre(1, 2));

    unwritten.SetDword(L"StreamId", 10);
    std::ignore = write(games, 6);
    EXPECT_EQ(m_Tree.Stream(10).GetDword(L"kSet_CompressorBandNbr"), 6U);

    // As the arrival of a stream that never waited, and of one that does not open.
    const auto arrive = [&](DWORD number) {
        Streams().StreamAdded(game, number);
        return log.TakeRecords();
    };
    m_Tree.AddStream(11, L"game.exe");
    m_Tree.AddStream(12, L"unknown.exe");
    const auto opened = arrive(11);
    const auto unopened = arrive(12);
    for (const DWORD number : {7, 8, 10})
    {
        EXPECT_EQ(arrive(number), opened) << number;
    }
    EXPECT_EQ(arrive(6), unopened);
    EXPECT_EQ(Streams().GetStreamCount(kSetD_Render), 6);
    EXPECT_THAT(Walk(), ElementsAre(1, 2, 7, 8, 10, 11));
}

} // namespace
} // namespace Testing
