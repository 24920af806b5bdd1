// Two processes change what one stream holds at the same moment, round after round: a setting of its profile, or the
// profile of its application. Whichever wins, the stream must end with the values of the store that governs it.

#include "persistence/scopes/stream_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/com_client.h"
#include "tests/support/turn.h"

#include <cstring>
#include <functional>
#include <thread>

namespace Testing
{
namespace
{

constexpr EAudioGraphSetting kShared = kSet_EQ1kHzGainDB;
constexpr wchar_t kSharedName[] = L"kSet_EQ1kHzGainDB";
constexpr wchar_t kApplication[] = L"Default";

// The profiles of the two writers, and the one that the application follows before each round.
constexpr GUID kChoices[] = {{1, 0, 0, {0xC}}, {2, 0, 0, {0xC}}, {3, 0, 0, {0xC}}};

// Writer 0 is the test, writer 1 its rival. No value is written twice.
float ValueOf(DWORD writer, DWORD round)
{
    return static_cast<float>(round * 2 + writer + 1);
}

using Step = std::function<HRESULT(DWORD round)>;

// What each writer does once a round, and how the test sets the next round up.
struct Race
{
    const char* name;
    DWORD rounds;
    Step (*prepare)(const ComPtr<ICVControl>& control, DWORD writer);
    void (*setUp)(const CSettingsRoot& root);
};

void PrintTo(const Race& race, std::ostream* stream)
{
    *stream << race.name;
}

std::wstring NameOf(const Race& race)
{
    return {race.name, race.name + std::strlen(race.name)};
}

const Race kRaces[] = {
    {"Writes", 2000,
     [](const ComPtr<ICVControl>& control, DWORD writer) -> Step {
         const ComPtr<ICVSetting> setting = OpenSetting(Get(control, &ICVControl::OpenDefaultProfile), kShared);
         return [=](DWORD round) { return setting->SetFloatSetting(ValueOf(writer, round)); };
     },
     [](const CSettingsRoot&) {}},
    {"ProfileChoices", 100,
     [](const ComPtr<ICVControl>& control, DWORD writer) -> Step {
         const auto application = Get(control, &ICVControl::OpenApplication, CBstr(kApplication));
         const auto profile = Get(control, &ICVControl::OpenProfile, kChoices[writer]);
         return [=](DWORD) { return application->SetProfile(profile.Get()); };
     },
     [](const CSettingsRoot& root) { root.Application(kApplication).SetGuid(L"ProfileId", kChoices[2]); }},
};

const Race& FindRace(const std::wstring& name)
{
    return *std::ranges::find_if(kRaces, [&](const Race& race) { return NameOf(race) == name; });
}

// Takes the step once a round, as soon as both writers are ready, and then does what it must after each.
template <class AfterEach>
void StepInTurns(const CSettingsRoot& root, const Race& race, const Step& step, DWORD writer, AfterEach&& afterEach)
{
    const CTurn ready(root, L"Ready" + std::to_wstring(writer));
    const CTurn go(root, L"Go" + std::to_wstring(writer));
    for (DWORD round = 0; round < race.rounds; ++round)
    {
        ready.Set();
        ASSERT_TRUE(go.Wait());
        EXPECT_EQ(step(round), S_OK);
        afterEach(round);
    }
}

PROCESS_ROLE(Rival)
{
    const CApartment apartment;
    const CSettingsRoot root(arguments[0]);
    const Race& race = FindRace(arguments[1]);
    const ComPtr<ICVControl> control = CreateControl(root);
    const CTurn stepped(root, L"Stepped");
    StepInTurns(root, race, race.prepare(control, 1), 1, [&](DWORD) { stepped.Set(); });
}

// Lets both writers go at once, each round as soon as both are ready.
void Pace(const CSettingsRoot& root, DWORD rounds)
{
    const CTurn ready[] = {{root, L"Ready0"}, {root, L"Ready1"}};
    const CTurn go[] = {{root, L"Go0"}, {root, L"Go1"}};
    const HANDLE both[] = {ready[0].Get(), ready[1].Get()};
    for (DWORD round = 0; round < rounds; ++round)
    {
        ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, static_cast<DWORD>(kDeadline.count())), WAIT_OBJECT_0);
        go[round % 2].Set(); // Neither has the start every time.
        go[(round + 1) % 2].Set();
    }
}

class ConcurrentChanges : public testing::TestWithParam<Race>
{
};

INSTANTIATE_TEST_SUITE_P(, ConcurrentChanges, testing::ValuesIn(kRaces), testing::PrintToStringParamName());

TEST_P(ConcurrentChanges, LeaveTheStreamWithTheValuesOfItsStore)
{
    const Race& race = GetParam();
    const CApartment apartment;
    const CSettingsTree tree;
    for (std::size_t choice = 0; choice < std::size(kChoices); ++choice)
    {
        tree.AddProfile(L"Choice", kChoices[choice]);
        tree.ProfileStore(kChoices[choice]).SetFloat(kSharedName, -static_cast<float>(choice + 1));
    }
    race.setUp(tree);
    AudioGraphSettings::Registry::CStreamSettings owner(tree.ProductId());
    ASSERT_EQ(owner.Create(1, kSetD_Render, kApplication), kErr_None);
    const CRawKey application = tree.Application(kApplication);
    const CRawKey stream = tree.Stream(owner.GetStreamId());

    const ComPtr<ICVControl> control = CreateControl(tree);
    const CTurn stepped(tree, L"Stepped");
    const CChildProcess rival(Rival, {tree.ProductId(), NameOf(race)});
    std::jthread pacer([&] { Pace(tree, race.rounds); });

    DWORD apart = 0;
    StepInTurns(tree, race, race.prepare(control, 0), 0, [&](DWORD) {
        ASSERT_TRUE(stepped.Wait());
        const std::optional<float> stored =
            tree.ProfileStore(application.GetGuid(L"ProfileId").value()).GetFloat(kSharedName);
        apart += stream.GetFloat(kSharedName) != stored ? 1 : 0;
        race.setUp(tree);
    });
    EXPECT_EQ(apart, 0u) << "rounds of " << race.rounds << " that left the store and the stream apart";

    EXPECT_EQ(rival.Wait(), 0u);
    owner.Destroy();
}

} // namespace
} // namespace Testing
