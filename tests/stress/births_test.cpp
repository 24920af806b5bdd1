// Streams are born one after another while another process changes what governs them. Each stream must end with the
// values of the store that governs it: either it loaded after the change, or the change found it, even before the
// other process had heard of it.

#include "persistence/scopes/stream_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/com_client.h"
#include "tests/support/import_hook.h"
#include "tests/support/turn.h"

#include <cstring>
#include <functional>
#include <list>

namespace Testing
{
namespace
{

using AudioGraphSettings::Registry::CStreamSettings;

constexpr EAudioGraphSetting kBand = kSet_EQ1kHzGainDB;
constexpr wchar_t kBandName[] = L"kSet_EQ1kHzGainDB";
constexpr wchar_t kApplication[] = L"Default";
constexpr DWORD kTrials = 10;
constexpr DWORD kBirths = 16;

// The two profiles that the changes choose between, the first to begin with.
constexpr GUID kProfiles[] = {{1, 0, 0, {0xD}}, {2, 0, 0, {0xD}}};

// Change n of a test: each differs from the one before.
using Step = std::function<HRESULT(DWORD n)>;

// What the other process does again and again while the streams are born, and how the test sets the tree up.
struct Change
{
    const char* name;
    Step (*prepare)(const ComPtr<ICVControl>& control);
    void (*setUp)(const CSettingsRoot& root);
};

void PrintTo(const Change& change, std::ostream* stream)
{
    *stream << change.name;
}

std::wstring NameOf(const Change& change)
{
    return {change.name, change.name + std::strlen(change.name)};
}

void FollowTheApplicationsOwnProfile(const CSettingsRoot& root)
{
    root.Key(L"Applications").SetDword(L"UseGlobalProfile", 0);
    root.Application(kApplication).SetGuid(L"ProfileId", kProfiles[0]);
}

// The profile that change n chooses.
template <class Interface>
Step Choose(const ComPtr<ICVControl>& control, const ComPtr<Interface>& chooser,
            HRESULT (Interface::*choose)(ICVProfile*))
{
    const auto profiles = std::make_shared<std::vector<ComPtr<ICVProfile>>>();
    for (const GUID& id : {kProfiles[1], kProfiles[0]})
    {
        profiles->push_back(Get(control, &ICVControl::OpenProfile, id));
    }
    return [=](DWORD n) { return (chooser.Get()->*choose)((*profiles)[n % 2].Get()); };
}

const Change kChanges[] = {
    {"GlobalProfile",
     [](const ComPtr<ICVControl>& control) { return Choose(control, control, &ICVControl::SetGlobalProfile); },
     [](const CSettingsRoot& root) {
         root.Key(L"Applications").SetDword(L"UseGlobalProfile", 1);
         root.Key(L"Applications").SetGuid(L"GlobalProfileId", kProfiles[0]);
     }},
    {"ApplicationProfile",
     [](const ComPtr<ICVControl>& control) {
         return Choose(control, Get(control, &ICVControl::OpenApplication, CBstr(kApplication)),
                       &ICVApplication::SetProfile);
     },
     FollowTheApplicationsOwnProfile},
    {"SettingWrite",
     [](const ComPtr<ICVControl>& control) -> Step {
         const ComPtr<ICVSetting> band = OpenSetting(Get(control, &ICVControl::OpenProfile, kProfiles[0]), kBand);
         return [=](DWORD n) { return band->SetFloatSetting(static_cast<float>(n + 1)); };
     },
     FollowTheApplicationsOwnProfile},
};

const Change& FindChange(const std::wstring& name)
{
    return *std::ranges::find_if(kChanges, [&](const Change& change) { return NameOf(change) == name; });
}

// Changes again and again in each trial, from when the test says go until it says stop.
PROCESS_ROLE(Changer)
{
    const CApartment apartment;
    const CSettingsRoot root(arguments[0]);
    // A new global profile is broadcast, and would reach the controls of the tests that run beside this one.
    const CImportHook noBroadcast(ServerModule(), IMPORT(PostMessageW), [](auto original, HWND to, auto... rest) {
        return to == HWND_BROADCAST || original(to, rest...);
    });
    const ComPtr<ICVControl> control = CreateControl(root);
    const Step step = FindChange(arguments[1]).prepare(control);
    const CTurn ready(root, L"Ready");
    const CTurn go(root, L"Go");
    const CTurn stop(root, L"Stop");
    const CTurn done(root, L"Done");
    DWORD n = 0;
    for (DWORD trial = 0; trial < kTrials; ++trial)
    {
        ready.Set();
        ASSERT_TRUE(go.Wait());
        do
        {
            EXPECT_EQ(step(n++), S_OK);
        } while (!stop.IsSet());
        done.Set();
    }
}

// The store that governs the application's streams now.
CRawKey GoverningStore(const CSettingsRoot& root)
{
    const CRawKey applications = root.Key(L"Applications");
    const std::optional<GUID> profile = applications.GetDword(L"UseGlobalProfile") == 1u
                                            ? applications.GetGuid(L"GlobalProfileId")
                                            : root.Application(kApplication).GetGuid(L"ProfileId");
    return root.ProfileStore(profile.value());
}

class Births : public testing::TestWithParam<Change>
{
};

INSTANTIATE_TEST_SUITE_P(, Births, testing::ValuesIn(kChanges), testing::PrintToStringParamName());

TEST_P(Births, DuringChangesInAnotherProcessEndWithTheValuesOfTheirStore)
{
    const Change& change = GetParam();
    const CSettingsTree tree;
    for (std::size_t profile = 0; profile < std::size(kProfiles); ++profile)
    {
        tree.AddProfile(L"Choice", kProfiles[profile]);
        tree.ProfileStore(kProfiles[profile]).SetFloat(kBandName, -static_cast<float>(profile + 1));
    }
    change.setUp(tree);

    const CTurn ready(tree, L"Ready");
    const CTurn go(tree, L"Go");
    const CTurn stop(tree, L"Stop");
    const CTurn done(tree, L"Done");
    const CChildProcess changer(Changer, {tree.ProductId(), NameOf(change)});

    DWORD trialsApart = 0;
    DWORD streamsApart = 0;
    for (DWORD trial = 0; trial < kTrials; ++trial)
    {
        ASSERT_TRUE(ready.Wait());

        // Numbers of their own in each trial, so that none is taken before the end of the last is heard of.
        std::list<CStreamSettings> streams;
        for (DWORD birth = 0; birth < kBirths; ++birth)
        {
            ASSERT_EQ(streams.emplace_back(tree.ProductId()).Create(trial * 100 + 1, kSetD_Render, kApplication),
                      kErr_None);
            if (birth == 0)
            {
                go.Set();
            }
        }
        stop.Set();
        ASSERT_TRUE(done.Wait());

        const std::optional<float> stored = GoverningStore(tree).GetFloat(kBandName);
        DWORD apart = 0;
        for (CStreamSettings& stream : streams)
        {
            apart += tree.Stream(stream.GetStreamId()).GetFloat(kBandName) != stored ? 1 : 0;
            stream.Destroy();
        }
        trialsApart += apart > 0 ? 1 : 0;
        streamsApart += apart;
    }
    EXPECT_EQ(streamsApart, 0u) << "of " << kTrials * kBirths << " streams were left behind, in " << trialsApart
                                << " of " << kTrials << " trials";
    EXPECT_EQ(changer.Wait(), 0u);
}

} // namespace
} // namespace Testing
