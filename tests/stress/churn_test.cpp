// Several processes work on one tree at once, each with several threads, and one of them is killed in the middle.

#include "persistence/scopes/stream_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/recording_clients.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <list>
#include <thread>

namespace Testing
{
namespace
{

using AudioGraphSettings::Registry::CStreamSettings;

constexpr WORD kWorkers = 3;
constexpr WORD kVictim = kWorkers; // The number of the process that is killed.
constexpr WORD kWriters = 2;       // Threads of each process.
constexpr DWORD kRounds = 20;

// Each identifier tells whose it is.
GUID ProfileId(WORD process, WORD writer, DWORD round)
{
    return {round, process, writer, {0xA}};
}

GUID ApplicationId(WORD process)
{
    return {0, process, 0, {0xB}};
}

// What the victim was doing when it died may be stored and not announced.
bool IsTheVictims(const GUID& id)
{
    return id == ApplicationId(kVictim) || id == ProfileId(kVictim, id.Data3, id.Data1);
}

std::wstring ExeName(WORD process)
{
    return L"worker" + std::to_wstring(process) + L".exe";
}

// ---- What every process does

// A third of the profiles stay, a third go, and a third go and come back at once.
bool IsRemoved(DWORD round)
{
    return round % 3 != 0;
}

bool IsMadeAgain(DWORD round)
{
    return round % 3 == 2;
}

void Write(const ComPtr<ICVControl>& control, WORD process, WORD writer, DWORD round)
{
    const GUID id = ProfileId(process, writer, round);
    const ComPtr<ICVProfile> profile = Get(control, &ICVControl::AddProfileFromGUID, CBstr(L"Churn"), id);
    ASSERT_TRUE(profile);

    // No value is written twice, so each write is a change, also that of the setting that all write.
    const auto value = static_cast<float>(((round + 1) * (kVictim + 1) + process) * kWriters + writer);
    const ComPtr<ICVSetting> own = OpenSetting(profile, kSet_CompressorLevel);
    EXPECT_EQ(own->SetFloatSetting(value), S_OK);
    EXPECT_EQ(Get(own, &ICVSetting::GetFloatSetting), value);
    const auto shared = process == kVictim ? kSet_EQ2kHzGainDB : kSet_EQ1kHzGainDB;
    EXPECT_EQ(OpenSetting(Get(control, &ICVControl::OpenDefaultProfile), shared)->SetFloatSetting(value), S_OK);

    // Each control that hears of the removal moves the application off the profile.
    EXPECT_EQ(Get(control, &ICVControl::OpenDefaultApplication)->SetProfile(profile.Get()), S_OK);
    if (IsRemoved(round))
    {
        EXPECT_EQ(control->RemoveProfile(profile.Get()), S_OK);
    }
    if (IsMadeAgain(round))
    {
        Get(control, &ICVControl::AddProfileFromGUID, CBstr(L"Again"), id);
    }
}

// The stream of the last round stays. The victim's streams record, so that the controls do not count them.
void Churn(const CSettingsRoot& root, const ComPtr<ICVControl>& control, CStreamSettings& stream, WORD process,
           DWORD rounds)
{
    std::vector<std::jthread> threads;
    const auto repeat = [&](auto step) {
        threads.emplace_back([=] {
            for (DWORD round = 0; round < rounds; ++round)
            {
                step(round);
            }
        });
    };

    for (WORD writer = 0; writer < kWriters; ++writer)
    {
        repeat([&, writer](DWORD round) { Write(control, process, writer, round); });
    }
    repeat([&](DWORD) {
        stream.Destroy();
        EXPECT_EQ(stream.Create(1, process == kVictim ? kSetD_Capture : kSetD_Render, ExeName(process)), kErr_None);
    });
    repeat([&](DWORD) { EXPECT_LE(Get(CreateControl(root), &ICVControl::GetStreamCount), 2 * kWorkers); });
}

// ---- What every process that stays must have seen

using Tally = std::map<std::string, std::size_t>;

Tally ExpectedEvents(const GUID& defaultProfile)
{
    Tally tally;
    const auto expect = [&](const Event& event, std::size_t times) {
        if (times > 0)
        {
            tally[testing::PrintToString(event)] += times;
        }
    };
    for (WORD process = 0; process < kWorkers; ++process)
    {
        expect({L"ApplicationStreamListChanged", ApplicationId(process)}, 2 * kRounds - 1);
        for (WORD writer = 0; writer < kWriters; ++writer)
        {
            for (DWORD round = 0; round < kRounds; ++round)
            {
                const GUID id = ProfileId(process, writer, round);
                expect({L"ProfileAdded", id}, IsMadeAgain(round) ? 2 : 1);
                expect({L"ProfileRemoved", id}, IsRemoved(round) ? 1 : 0);
                expect({L"ProfileSettingChanged", id, kSet_CompressorLevel}, 1);
                expect({L"ProfileSettingChanged", defaultProfile, kSet_EQ1kHzGainDB}, 1);
            }
        }
    }
    return tally;
}

// Those whose number is known.
Tally HeardEvents(const CClient& client)
{
    Tally tally;
    for (const Event& event : client.Entries())
    {
        if (!IsTheVictims(event.id) && event.number != kSet_EQ2kHzGainDB && event.kind != L"ApplicationChanged" &&
            event.kind != L"GlobalStreamListChanged")
        {
            ++tally[testing::PrintToString(event)];
        }
    }
    return tally;
}

// Waits for the marker that the test sends once nothing changes any more.
void ExpectUpToDate(const CSettingsRoot& root, const ComPtr<ICVControl>& control, const CClient& client)
{
    const Event marker = {L"ApplicationStreamListChanged", ApplicationId(kVictim + 1)};
    ASSERT_TRUE(client.WaitFor(marker));
    Tally expected = ExpectedEvents(root.Key(L"Profiles").GetGuid(L"DefaultProfileID").value());
    ++expected[testing::PrintToString(marker)];
    EXPECT_THAT(HeardEvents(client), testing::ContainerEq(expected));

    std::vector<std::wstring> listed;
    for (LONG index = 0; index < Get(control, &ICVControl::GetProfileCount); ++index)
    {
        const ComPtr<ICVProfile> profile = Get(control, &ICVControl::GetProfile, index);
        if (const GUID id = IdOf(profile); !IsTheVictims(id))
        {
            listed.push_back(GuidText(id));
            EXPECT_EQ(Get(profile, &ICVProfile::GetName), root.Profile(id).GetText(L"Name"));
        }
    }
    std::vector<std::wstring> stored = root.Key(L"Profiles").SubKeys();
    std::erase_if(stored, [](const std::wstring& name) { return IsTheVictims(ParseGuid(name).value()); });
    EXPECT_THAT(listed, testing::UnorderedElementsAreArray(stored));

    for (WORD process = 0; process < kWorkers; ++process)
    {
        const auto application = Get(control, &ICVControl::OpenApplicationById, ApplicationId(process));
        EXPECT_EQ(Get(application, &ICVApplication::GetStreamCount), 1) << ExeName(process);
    }
}

PROCESS_ROLE(ChurnWorker)
{
    const CApartment apartment;
    const CSettingsRoot root(arguments[0]);
    const auto process = static_cast<WORD>(std::stoi(arguments[1]));
    const auto step = [&](const wchar_t* name) { return CSignal(root.ProductId(), name + arguments[1]); };

    CClient client;
    const ComPtr<ICVControl> control = CreateControl(root);
    Register(control, client);
    CStreamSettings stream(root.ProductId());
    step(L"Listening").Set();
    ASSERT_TRUE(CSignal(root.ProductId(), L"Start").Wait());

    Churn(root, control, stream, process, process == kVictim ? MAXDWORD : kRounds);
    step(L"Done").Set();
    ExpectUpToDate(root, control, client);
}

TEST(Churn, EveryControlThatStaysHearsEachChangeOnceAndEndsEqualToTheRegistry)
{
    const CApartment apartment;
    const CSettingsTree tree;
    for (WORD process = 0; process <= kVictim; ++process)
    {
        tree.AddApplication(ExeName(process), tree.DefaultProfile(), ApplicationId(process));
    }
    CClient client;
    const ComPtr<ICVControl> control = CreateControl(tree);
    Register(control, client);

    const CSignal start(tree.ProductId(), L"Start");
    std::list<CSignal> done;
    std::list<CChildProcess> processes;
    for (WORD process = 0; process <= kVictim; ++process)
    {
        const std::wstring number = std::to_wstring(process);
        const CSignal listening(tree.ProductId(), L"Listening" + number);
        done.emplace_back(tree.ProductId(), L"Done" + number);
        processes.emplace_back(ChurnWorker, Arguments{tree.ProductId(), number});
        ASSERT_TRUE(listening.Wait());
    }
    start.Set();

    ASSERT_TRUE(WaitUntil([&] { return tree.Profile(ProfileId(0, 0, kRounds / 6 * 3)).HasKey(L"Store"); }));
    EXPECT_EQ(processes.back().Wait({}), std::nullopt);
    processes.pop_back();
    done.pop_back();

    for (const CSignal& signal : done)
    {
        ASSERT_TRUE(signal.Wait());
    }
    tree.Send({L"StreamRemoved", ApplicationId(kVictim + 1)}); // Of all kinds, a monitor serves this one last.
    ExpectUpToDate(tree, control, client);
    for (const CChildProcess& process : processes)
    {
        EXPECT_EQ(process.Wait(), 0u);
    }
}

} // namespace
} // namespace Testing
