// Clients release objects in any order. The fixture checks that none is left over.

#include "tests/automation/loaded_product.h"
#include "tests/support/import_hook.h"

#include <thread>

namespace Testing
{
namespace
{

using AudioGraphSettings::CEqPresetManager;
using AudioGraphSettings::CProfileManager;

using Lifetime = ThreeStreams;

TEST_F(Lifetime, ASettingKeepsWorkingAfterItsStoreAndItsOwnerAreGone)
{
    m_Tree.Profile(m_Music).Open(L"ResetStore").SetFloat(L"kSet_CompressorLevel", 0.25F);
    ComPtr<ICVProfile> profile = Profile(m_Music);
    ComPtr<ICVApplication> application = Application(m_Game);
    const auto level = OpenSetting(Profile(m_Music), kSet_CompressorLevel);
    const auto volume = OpenSetting(Application(m_Game), kSet_RenderVolumeSupportDB);

    Get(m_State->profiles, &CProfileManager::AddProfileFromGUID, L"Music", m_Music);
    EXPECT_EQ(m_State->applications->Reload(), kErr_None);
    EXPECT_EQ(profile.Reset(), 0U);
    EXPECT_EQ(application.Reset(), 0U);

    EXPECT_EQ(level->Reset(), S_OK);
    EXPECT_EQ(volume->SetFloatSetting(-3), S_OK);
    EXPECT_EQ(InStreams(L"kSet_CompressorLevel"), (Floats{0.25F, {}, 0.25F}));
    EXPECT_EQ(InStreams(L"kSet_RenderVolumeSupportDB"), (Floats{{}, -3.0F, {}}));
    EXPECT_EQ(m_Client.TakeEvents().size(), 2U);
}

TEST_F(Lifetime, WithoutTheirControlObjectsStillReadButChangeNothing)
{
    m_Tree.AddEqPreset(L"Flat", {});
    Load();
    const auto profile = Profile(m_Music);
    const auto application = Application(m_Game);
    const auto store = ProfileStore(m_Music);
    const auto globalStore = GlobalStore();
    const auto applicationStore = ApplicationStore(m_Game);
    const auto presetStore = Get(m_State->eqPresets, &CEqPresetManager::OpenEqPresetStore, L"Flat");
    const CBstr text(L"Flat");

    Load(); // A later initialisation is none of theirs.
    const RawValues before = m_Tree.Root().Snapshot();

    ICVStore* noStore = nullptr;
    ICVProfile* noProfile = nullptr;
    LONG count = 0;
    const HRESULT results[] = {
        OpenSetting(store, kSet_CompressorLevel)->SetFloatSetting(1),
        OpenSetting(store, kSet_CompressorLevel)->Reset(),
        OpenSetting(globalStore, kSet_RenderManualDeviceId)->SetStringSetting(text),
        OpenSetting(applicationStore, kSet_RenderMute)->SetBoolSetting(VARIANT_TRUE),
        store->ImportFromFile(text),
        profile->SetName(text),
        profile->SetCurrentEqPreset(text),
        profile->Reset(),
        profile->OpenStore(&noStore),
        application->SetIconPath(text),
        application->SetProfile(profile.Get()),
        application->GetProfile(&noProfile),
        application->GetStreamCount(&count),
        application->OpenStore(&noStore),
    };
    EXPECT_THAT(results, testing::Each(E_UNEXPECTED));
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);

    EXPECT_EQ(Get(OpenSetting(globalStore, kSet_CompressorBandNbr), &ICVSetting::GetLongSetting), 3);
    EXPECT_EQ(Get(profile, &ICVProfile::GetName), L"Music");
    EXPECT_EQ(Get(profile, &ICVProfile::GetCurrentEqPreset), L"Flat");
    EXPECT_EQ(Get(application, &ICVApplication::GetExeName), L"game.exe");
    EXPECT_EQ(OpenSetting(presetStore, kSet_EQ31HzGainDB)->SetFloatSetting(1), S_OK) << "It never needed the control.";
}

TEST_F(Lifetime, AWriteThatIsUnderWayWhenTheControlGoesIsFinished)
{
    const auto level = OpenSetting(Profile(m_Music), kSet_CompressorLevel);
    {
        const CImportHook unloadAtFirstWrite(IMPORT(RegSetValueExW), [&](auto original, auto... arguments) {
            Unload();
            return original(arguments...);
        });
        EXPECT_EQ(level->SetFloatSetting(1), S_OK);
    }
    EXPECT_EQ(InStreams(L"kSet_CompressorLevel"), (Floats{1.0F, {}, 1.0F}));
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"ProfileSettingChanged", m_Music, kSet_CompressorLevel}));
    EXPECT_EQ(level->SetFloatSetting(0), E_UNEXPECTED);
}

TEST_F(Lifetime, ClientsNeverMissAnObjectWhileAnotherThreadReplacesIt)
{
    std::atomic<int> rounds = 0;
    const std::jthread replacer([&](const std::stop_token& stop) {
        for (; !stop.stop_requested(); ++rounds)
        {
            EXPECT_EQ(m_State->applications->Reload(), kErr_None);
            Get(m_State->profiles, &CProfileManager::AddProfileFromGUID, L"Music", m_Music);
            m_Tree.AddStream(4, L"player.exe");
            Streams().StreamAdded(m_Player, 4);
            Streams().StreamRemoved(m_Player, 4);
            m_Tree.Key(L"Streams").DeleteTree(L"4");
        }
    });

    for (float value = 1; rounds < 30 && !HasFailure(); ++value)
    {
        const auto store = Get(Get(Application(m_Player), &ICVApplication::GetProfile), &ICVProfile::OpenStore);
        EXPECT_EQ(OpenSetting(store, kSet_CompressorLevel)->SetFloatSetting(value), S_OK);
        EXPECT_EQ(InStreams(L"kSet_CompressorLevel"), (Floats{value, {}, value}));
    }
}

} // namespace
} // namespace Testing
