// Each operation runs once on a sound registry, and then once for each of its registry calls, which fails.

#include "tests/stress/failing_registry.h"

#include "tests/stress/furnished_tree.h"
#include "tests/stress/process_resources.h"
#include "tests/support/idle_threads.h"
#include "tests/support/recording_clients.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

namespace Testing
{
namespace
{

using testing::IsEmpty;
using EThreads = CFailingRegistry::EThreads;

// Stands for every GUID that the DLL draws, so that two runs can be compared.
constexpr GUID kNew = {3, 0, 0, {0xA}};

// What a client holds when the operation begins.
struct Objects
{
    // The members below are initialised in this order and open from those above, so control comes
    // first and each profile or application precedes its store. Run supplies only control; the
    // rest open themselves.
    ComPtr<ICVControl> control;
    ComPtr<ICVProfile> music = Get(control, &ICVControl::OpenProfile, kMusic);
    ComPtr<ICVApplication> player = Get(control, &ICVControl::OpenApplicationById, kPlayer);
    ComPtr<ICVStore> globalStore = Get(control, &ICVControl::OpenStore);
    ComPtr<ICVStore> musicStore = Get(music, &ICVProfile::OpenStore);
    ComPtr<ICVStore> playerStore = Get(player, &ICVApplication::OpenStore);
    ComPtr<ICVProfile> movies = Get(control, &ICVControl::OpenProfile, kMovies);
};

// What the tree may look like after an operation that answers a failure. One that answers a
// success must have stored all its changes, whatever the kind.
enum class EFailure
{
    AllOrNothing,
    WholeUntilItDeletes, // A key that a tree delete has taken cannot be brought back.
    MayLeavePart,
};

struct Operation
{
    const char* name;
    std::wstring own; // How the paths of its own store begin.
    EFailure failure;
    HRESULT (*run)(const Objects&);
    // Whose calls are counted and failed. With Others, the calls that the operation makes on the
    // test's own thread all go through.
    EThreads threads = EThreads::Caller;
};

// GoogleTest finds this overload by argument-dependent lookup, and the suite below takes its test
// names from it, so each name must be unique and made of letters, digits or underscores.
void PrintTo(const Operation& operation, std::ostream* stream)
{
    *stream << operation.name;
}

HRESULT Import(const Objects& objects)
{
    const CTemporaryFile file(R"(<CorvaneSettings><Settings>
        <kSet_CompressorLevel Value="0.75"/><kSet_EQ1kHzGainDB Value="3"/></Settings></CorvaneSettings>)");
    return objects.musicStore->ImportFromFile(CBstr(file.Path()));
}

HRESULT RemoveMusic(const Objects& objects)
{
    return objects.control->RemoveProfile(objects.music.Get());
}

// A prefix that ends in a backslash covers the key itself and all below it, but no sibling whose
// name merely starts alike. These strings stand above kOperations because it copies them during
// start-up, in order of definition.
const std::wstring kGlobalStore = L"GlobalControl\\Store\\";
const std::wstring kMusicKey = L"Profiles\\" + GuidText(kMusic) + L'\\';
const std::wstring kMusicStore = kMusicKey + L"Store\\";
const std::wstring kNewProfile = L"Profiles\\" + GuidText(kNew) + L'\\';
const std::wstring kPlayerKey = L"Applications\\player.exe\\";

using enum EFailure;

const Operation kOperations[] = {
    {"WriteProfileFloat", kMusicStore + L"kSet_CompressorLevel", AllOrNothing,
     [](const Objects& o) { return OpenSetting(o.musicStore, kSet_CompressorLevel)->SetFloatSetting(1); }},
    {"WriteApplicationBool", kPlayerKey + L"Store\\kSet_RenderMute", AllOrNothing,
     [](const Objects& o) { return OpenSetting(o.playerStore, kSet_RenderMute)->SetBoolSetting(VARIANT_TRUE); }},
    {"WriteGlobalString", kGlobalStore + L"kSet_RenderManualDeviceId", AllOrNothing,
     [](const Objects& o) {
         return OpenSetting(o.globalStore, kSet_RenderManualDeviceId)->SetStringSetting(CBstr(L"Headphones"));
     }},
    {"ResetSetting", kGlobalStore + L"kSet_CompressorBandNbr", AllOrNothing,
     [](const Objects& o) { return OpenSetting(o.globalStore, kSet_CompressorBandNbr)->Reset(); }},
    {"ResetProfile", kMusicStore, MayLeavePart, [](const Objects& o) { return o.music->Reset(); }},
    {"Import", kMusicKey, MayLeavePart, Import},
    {"ApplyPreset", kMusicStore + L"kSet_EQ", MayLeavePart,
     [](const Objects& o) { return o.music->SetCurrentEqPreset(CBstr(L"Rock")); }},
    {"AddPreset", L"EqPresets\\Jazz\\", AllOrNothing,
     [](const Objects& o) { return o.control->AddEqPreset(CBstr(L"Jazz")); }},
    {"AddProfile", kNewProfile, AllOrNothing,
     [](const Objects& o) { return o.control->AddProfile(CBstr(L"Games"), ComPtr<ICVProfile>().GetAddressOf()); }},
    {"DuplicateProfile", kNewProfile, AllOrNothing,
     [](const Objects& o) { return o.control->DuplicateProfile(kMusic, ComPtr<ICVProfile>().GetAddressOf()); }},
    {"RenameProfile", kMusicKey + L"Name", AllOrNothing,
     [](const Objects& o) { return o.music->SetName(CBstr(L"Songs")); }},
    {"RemoveProfile", kMusicKey, WholeUntilItDeletes, RemoveMusic},
    {"HearOfRemovedProfile", kMusicKey, WholeUntilItDeletes, RemoveMusic, EThreads::Others},
    {"AddApplication", L"Applications\\new.exe\\", AllOrNothing,
     [](const Objects& o) {
         return o.control->AddApplication(CBstr(L"new.exe"), ComPtr<ICVApplication>().GetAddressOf());
     }},
    {"SetProfile", kPlayerKey + L"ProfileId", AllOrNothing,
     [](const Objects& o) { return o.player->SetProfile(o.movies.Get()); }},
    {"SetGlobalProfile", L"Applications\\GlobalProfileId", AllOrNothing,
     [](const Objects& o) { return o.control->SetGlobalProfile(o.music.Get()); }},
    {"UseGlobalProfile", L"Applications\\UseGlobalProfile", AllOrNothing,
     [](const Objects& o) { return o.control->SetUseGlobalProfile(VARIANT_TRUE); }},
};

// Calls run with the index of each call that is to fail, and looks for what that has leaked.
template <class Run>
void Sweep(const CFailingRegistry::Calls& calls, Run&& run)
{
    const std::vector<std::size_t> indices = CFailingRegistry::Sample(calls);
    // Without this, hooks that saw no call would let the sweep pass having tested nothing.
    ASSERT_THAT(indices, testing::Not(IsEmpty()));
    std::printf("Failing %zu of %zu calls.\n", indices.size(), calls.size());

    SCOPED_TRACE("In the sweep"); // GoogleTest opens a handle for its first trace.
    const std::size_t handles = CountHandles();
    for (const std::size_t index : indices)
    {
        SCOPED_TRACE(testing::Message() << "Call " << index << " fails: " << calls[index]);
        run(index);
        ASSERT_EQ(CanUnloadServer(), S_OK);
    }
    EXPECT_EQ(CountHandles(), handles);
}

class FailingRegistry : public testing::TestWithParam<Operation>
{
protected:
    struct Outcome
    {
        HRESULT result;
        CFailingRegistry::Calls calls;
        RawValues tree; // Once the control is gone.
    };

    // One round: fresh objects, the operation with at most one failing call, then the tree put
    // back for the next round. Recording starts after the objects are open and stops before they
    // are released, so neither opening nor releasing them is counted or failed.
    Outcome Run(std::optional<std::size_t> failing)
    {
        Outcome outcome;
        {
            const Objects objects = {CreateControl(m_Tree)};
            // The watcher has to be asleep before Start, or calls from its start-up could shift
            // the indices of the run.
            EXPECT_TRUE(m_Watchers.WaitFor(1));
            m_Registry.Start(failing);

            // So that the watcher makes the same calls in each run, it wakes only once the operation has written all
            // that it sends, and the run ends only once it sleeps again. Each event that it deletes wakes it once more,
            // and one that a handler sends can come after IsAllDelivered has looked at its kind.
            m_Watchers.Hold();
            outcome.result = GetParam().run(objects);
            m_Watchers.Release();

            // A failure can leave an event half written or unread, but the one at hand is handled to its end.
            EXPECT_TRUE(WaitUntil(
                [&] { return m_Registry.HasFailed() || (m_Tree.IsAllDelivered() && m_Watchers.Count() == 1); }));
            outcome.calls = m_Registry.Stop();
        }
        outcome.tree = m_Tree.Restore();
        return outcome;
    }

    const CApartment m_Apartment;
    const CFurnishedTree m_Tree;
    CIdleThreads m_Watchers{ServerModule()};
    CFailingRegistry m_Registry{GetParam().threads};
    // Restore removes the new profile after each round, so the next can draw the same GUID and its
    // paths match kNewProfile.
    const CImportHook m_FixedGuid{ServerModule(), IMPORT(UuidCreate), [](auto, GUID* id) {
                                      *id = kNew;
                                      return RPC_S_OK;
                                  }};
    // A broadcast answers true without being posted, so no window outside the test hears of it; a
    // post to one window goes through.
    const CImportHook m_NoBroadcast{ServerModule(), IMPORT(PostMessageW), [](auto original, HWND to, auto... rest) {
                                        return to == HWND_BROADCAST || original(to, rest...);
                                    }};
};

// The sound run gives the reference: its calls are the indices to fail, and its tree is the
// finished state. Each failing round is then held against both the original tree and that finished
// one.
TEST_P(FailingRegistry, SuccessMeansStoredAndNothingElseChanges)
{
    const auto isOwn = [](const std::wstring& path) { return path.starts_with(GetParam().own); };
    const auto ownDifferences = [&](const RawValues& first, const RawValues& second) {
        std::vector<std::wstring> paths = Differences(first, second);
        std::erase_if(paths, std::not_fn(isOwn));
        return paths;
    };

    const Outcome sound = Run(std::nullopt);
    ASSERT_EQ(sound.result, S_OK);
    // If the sound run changed nothing under own, the comparisons below could not tell a finished
    // operation from one that did nothing.
    ASSERT_THAT(ownDifferences(m_Tree.Original(), sound.tree), testing::Not(IsEmpty()));
    // Includes changes outside own, which a failing round may make or leave out.
    const std::vector<std::wstring> related = Differences(m_Tree.Original(), sound.tree);

    // The first delete that takes a key. The top key of a tree holds keys, so its own delete is refused before that.
    std::vector<std::size_t> deletes;
    for (std::size_t call = 0; call < sound.calls.size(); ++call)
    {
        if (sound.calls[call] == "NtDeleteKey")
        {
            deletes.push_back(call);
        }
    }
    // With deletes at calls 9, 12 and 15 this is 12, and failing call 12 itself still has to leave
    // the key whole, hence the <= below. With fewer than two deletes it lies past every index, so
    // the rule holds for the whole run.
    const std::size_t firstDelete = deletes.size() > 1 ? deletes[1] : sound.calls.size();

    Sweep(sound.calls, [&](std::size_t failing) {
        const Outcome outcome = Run(failing);
        // False if the round ended before reaching this index, in which case its result would say
        // nothing about the failure.
        EXPECT_TRUE(m_Registry.HasFailed());

        std::vector<std::wstring> unrelated = Differences(m_Tree.Original(), outcome.tree);
        std::erase_if(unrelated, [&](const auto& path) { return isOwn(path) || std::ranges::count(related, path); });
        EXPECT_THAT(unrelated, IsEmpty());

        const std::vector<std::wstring> missing = ownDifferences(outcome.tree, sound.tree);
        if (SUCCEEDED(outcome.result))
        {
            EXPECT_EQ(outcome.result, S_OK);
            EXPECT_THAT(missing, IsEmpty());
        }
        else if (const EFailure kind = GetParam().failure;
                 (kind == AllOrNothing || (kind == WholeUntilItDeletes && failing <= firstDelete)) && !missing.empty())
        {
            // A failed operation that did not reach the finished state must have undone
            // everything, here over the whole tree and not only under own. If missing is empty,
            // the change is complete and this is not asked.
            EXPECT_THAT(Differences(m_Tree.Original(), outcome.tree), IsEmpty()) << "It was left half done.";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(, FailingRegistry, testing::ValuesIn(kOperations), testing::PrintToStringParamName());

// Fails each sampled call of Initialize in turn. Whichever way it ends, the same control must
// afterwards read settings and pass events to a client that registered beforehand.
TEST(FailingInitialize, LeavesAControlThatListensOrNothing)
{
    const CApartment apartment;
    const CFurnishedTree tree;
    CFailingRegistry registry(EThreads::Caller);

    const auto run = [&](std::optional<std::size_t> failing) {
        CClient client;
        const ComPtr<ICVControl> control = CreateControl();
        Register(control, client);
        // This attempt comes before Start and so goes uncounted. It makes every round begin with a
        // control that has already failed to initialise once.
        EXPECT_EQ(control->Initialize(CBstr(L"NoSuchProduct")), E_FAIL);

        registry.Start(failing);
        const HRESULT result = control->Initialize(CBstr(tree.ProductId()));
        const CFailingRegistry::Calls calls = registry.Stop();
        EXPECT_EQ(registry.HasFailed(), failing.has_value());

        if (LONG count = 0; FAILED(result))
        {
            EXPECT_TRUE(failing);
            EXPECT_EQ(control->GetProfileCount(&count), E_UNEXPECTED);
            EXPECT_THAT(tree.Clients().SubKeys(), IsEmpty());
            // Nothing is made to fail after Stop, so another attempt has to succeed and then pass
            // the same checks as a control that started well.
            EXPECT_EQ(control->Initialize(nullptr), S_OK);
        }
        EXPECT_EQ(Get(OpenSetting(control, kSet_CompressorBandNbr), &ICVSetting::GetLongSetting), 4);
        tree.Send({L"ProfileChanged", kMusic});
        EXPECT_TRUE(client.WaitFor({L"ProfileChanged", kMusic}));
        return calls;
    };

    const CFailingRegistry::Calls calls = run(std::nullopt);
    Sweep(calls, [&](std::size_t failing) {
        run(failing);
        // The control has been released when run returns. No Restore follows, as Initialize is
        // expected to leave the tree unchanged.
        EXPECT_THAT(Differences(tree.Original(), tree.Root().Snapshot()), IsEmpty());
    });
}

} // namespace
} // namespace Testing
