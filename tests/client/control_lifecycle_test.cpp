#include "tests/client/control_fixture.h"

namespace Testing
{
namespace
{

using testing::IsEmpty;
using testing::SizeIs;

using ControlLifecycle = CBasicControlFixture;

// Every method that needs the settings.
void ExpectNotInitialised(const ComPtr<ICVControl>& control, const ComPtr<ICVProfile>& anyProfile)
{
    const CBstr name(L"Default");
    LONG count = 0;
    float energy = 0;
    VARIANT_BOOL flag = 0;
    BSTR text = nullptr;
    EAudioGraphSettingSource source = {};
    ICVApplication* application = nullptr;
    ICVProfile* profile = nullptr;
    ICVStore* store = nullptr;

    const std::vector answers = {
        control->GetStreamCount(&count),
        control->GetApplicationCount(&count),
        control->GetApplication(0, &application),
        control->AddApplication(name, &application),
        control->OpenApplication(name, &application),
        control->OpenDefaultApplication(&application),
        control->GetProfileCount(&count),
        control->GetProfile(0, &profile),
        control->AddProfile(name, &profile),
        control->RemoveProfile(anyProfile.Get()),
        control->OpenProfile({}, &profile),
        control->OpenDefaultProfile(&profile),
        control->OpenStore(&store),
        control->GetSettingSource(kSet_RenderState, &source),
        control->GetVUMeterEnergy(kSet_VUMeterLevelFrontLeft, kSetD_Render, &energy),
        control->OpenApplicationById({}, &application),
        control->DuplicateProfile({}, &profile),
        control->OpenEqPresetStore(name, &store),
        control->AddEqPreset(name),
        control->GetCaptureEqPresetCount(&count),
        control->GetCaptureEqPresetName(0, &text),
        control->SetCurrentCaptureEqPreset(name),
        control->GetCurrentCaptureEqPreset(&text),
        control->SetUseGlobalProfile(VARIANT_TRUE),
        control->GetUseGlobalProfile(&flag),
        control->AddProfileFromGUID(name, {}, &profile),
        control->SetGlobalProfile(anyProfile.Get()),
        control->GetGlobalProfile(&profile),
        control->AddApplicationWithId(name, {}, &application),
    };
    EXPECT_THAT(answers, testing::Each(E_UNEXPECTED));
}

GUID DefaultProfileOf(const ComPtr<ICVControl>& control)
{
    return IdOf(Get(control, &ICVControl::OpenDefaultProfile));
}

using ControlLifecycleAlone = ControlLifecycle;

TEST_F(ControlLifecycleAlone, BothControlsAreMadeWithoutASettingsRoot)
{
    std::ignore = CSettingsTree(L"");
    const ComPtr<ICVControl> control = CreateControl();
    const ComPtr<ICVSimpleControl> simple = CreateSimpleControl();

    ExpectNotInitialised(control, Get(m_Control, &ICVControl::OpenDefaultProfile));
    EXPECT_EQ(control->GetProfileCount(nullptr), E_POINTER);
    EXPECT_EQ(control->RemoveApplication(nullptr), E_FAIL);
    LONG count = 0;
    ICVProfile* profile = nullptr;
    EXPECT_EQ(simple->GetProfileCount(&count), E_UNEXPECTED);
    EXPECT_EQ(simple->OpenCurrentProfile(&profile), E_UNEXPECTED);
    EXPECT_FALSE(CSettingsRoot(L"").Root());

    ASSERT_EQ(control->Initialize(CBstr(m_Tree.ProductId())), S_OK);
    EXPECT_EQ(DefaultProfileOf(control), m_Tree.DefaultProfile());
}

TEST_F(ControlLifecycleAlone, ANullProductIdKeepsTheProductAndAnEmptyOneDropsIt)
{
    const CSettingsTree plain(L"");
    EXPECT_EQ(DefaultProfileOf(CreateControl()), plain.DefaultProfile());

    ASSERT_EQ(m_Control->Initialize(nullptr), S_OK);
    EXPECT_EQ(DefaultProfileOf(m_Control), m_Tree.DefaultProfile());
    ASSERT_EQ(m_Control->Initialize(CBstr(L"")), S_OK);
    EXPECT_EQ(DefaultProfileOf(m_Control), plain.DefaultProfile());
    ASSERT_EQ(m_Control->Initialize(CBstr(m_Tree.ProductId() + std::wstring(L"\0tail", 5))), S_OK);
    EXPECT_EQ(DefaultProfileOf(m_Control), m_Tree.DefaultProfile());
}

TEST_F(ControlLifecycle, ReinitialisationMovesTheControlAndItsClientsToTheOtherProduct)
{
    const CSettingsTree other;
    ASSERT_THAT(m_Tree.Clients().SubKeys(), SizeIs(1));

    ASSERT_EQ(m_Control->Initialize(CBstr(other.ProductId())), S_OK);

    EXPECT_THAT(m_Tree.Clients().SubKeys(), IsEmpty());
    EXPECT_EQ(DefaultProfileOf(m_Control), other.DefaultProfile());
    const Event event = {L"ProfileChanged", other.DefaultProfile()};
    other.Send(event);
    ASSERT_TRUE(other.WaitUntilDelivered());
    EXPECT_EQ(m_Client.Take(), Events{event});

    m_Control.Reset();
    EXPECT_THAT(other.Clients().SubKeys(), IsEmpty());
    EXPECT_EQ(m_Client.References(), 1u);
}

TEST_F(ControlLifecycle, MakesOnlyTheKeysThatAnInstallationMayLack)
{
    const CSettingsTree tree;
    RawValues expected = tree.Root().Snapshot();
    expected.insert({{L"GlobalControl\\ResetStore\\", {}}, {L"CaptureEqPresets\\", {}}});
    tree.Root().DeleteTree(L"EqPresets");

    CreateControl(tree);

    EXPECT_EQ(tree.Root().Snapshot(), expected);
}

TEST_F(ControlLifecycle, ADamagedInstallationLeavesTheControlUninitialisedUntilItIsRepaired)
{
    const ComPtr<ICVProfile> profile = Get(m_Control, &ICVControl::OpenDefaultProfile);
    for (const wchar_t* path :
         {L"NotificationClients", L"Streams", L"Profiles", L"Applications", L"GlobalControl", L"GlobalControl\\Store"})
    {
        SCOPED_TRACE(testing::PrintToString(path));
        const CSettingsTree tree;
        tree.Root().DeleteTree(path);

        EXPECT_EQ(m_Control->Initialize(CBstr(tree.ProductId())), E_FAIL);

        ExpectNotInitialised(m_Control, profile);
        EXPECT_FALSE(tree.Key(path));
        tree.Root().Create(L"GlobalControl\\Store");
        tree.Root().Create(path);
        EXPECT_THAT(tree.Clients().SubKeys(), IsEmpty());
        EXPECT_EQ(m_Control->Initialize(nullptr), S_OK);
    }
}

TEST_F(ControlLifecycle, FailsWhenItsStoreOrItsWindowCannotBeMade)
{
    const ComPtr<ICVProfile> profile = Get(m_Control, &ICVControl::OpenDefaultProfile);
    const auto expectFailure = [&](HRESULT answer) {
        EXPECT_EQ(m_Control->Initialize(nullptr), answer);
        ExpectNotInitialised(m_Control, profile);
        EXPECT_THAT(m_Tree.Clients().SubKeys(), IsEmpty());
    };
    {
        CServerRecords records;
        const CImportHook hook(ServerModule(), IMPORT(CreateWindowExW), Returning(nullptr, ERROR_NOT_ENOUGH_MEMORY));
        expectFailure(E_FAIL);
        // The control never became a listener, so the undoing has nothing to remove.
        EXPECT_FALSE(records.Took(14, L"AudioGraphSettings::GlobalProfile::CEventMonitor::UnregisterClient"));
    }
    ASSERT_EQ(m_Control->Initialize(nullptr), S_OK);

    m_Tree.Key(L"GlobalControl").SetText(L"CanBeReset", L"1");
    ICVStore* store = nullptr;
    EXPECT_EQ(m_Control->OpenStore(&store), E_UNEXPECTED);
    expectFailure(E_UNEXPECTED);
}

TEST_F(ControlLifecycle, RefusesAProductIdThatIsNoKeyName)
{
    const CSettingsTree nested(m_Tree.ProductId() + std::wstring(L"\\Nested"));

    EXPECT_EQ(m_Control->Initialize(CBstr(nested.ProductId())), E_UNEXPECTED);
    EXPECT_EQ(m_Control->Initialize(CBstr(std::wstring(256, L'x'))), E_UNEXPECTED);

    EXPECT_THAT(nested.Clients().SubKeys(), IsEmpty());
    EXPECT_THAT(m_Tree.Clients().SubKeys(), IsEmpty());
}

// Before each key that Initialize opens in turn, another program adds one thing of each kind and removes another.
TEST_F(ControlLifecycle, MissesNothingThatComesOrGoesWhileItIsInitialised)
{
    for (int moment = 1;; ++moment)
    {
        SCOPED_TRACE(moment);
        const CSettingsTree tree;
        const GUID oldProfile = tree.AddProfile(L"Old");
        const GUID oldApplication = tree.AddApplication(L"old.exe", tree.DefaultProfile());
        tree.AddStream(1, L"Default").SetFloat(L"kSet_VUMeterLevelFrontLeft", -10);
        const GUID newProfile = NewGuid();
        const GUID newApplication = NewGuid();
        const auto change = [&] {
            tree.AddProfile(L"New", newProfile);
            tree.Send({L"ProfileAdded", newProfile});
            tree.AddApplication(L"new.exe", newProfile, newApplication);
            tree.Send({L"ApplicationAdded", newApplication});
            tree.AddStream(2, L"Default").SetFloat(L"kSet_VUMeterLevelFrontLeft", -20);
            tree.Send({L"StreamAdded", tree.DefaultApplication(), 2});

            tree.Key(L"Profiles").DeleteTree(GuidText(oldProfile));
            tree.Send({L"ProfileRemoved", oldProfile});
            tree.Key(L"Applications").DeleteTree(L"old.exe");
            tree.Send({L"ApplicationRemoved", oldApplication});
            tree.Key(L"Streams").DeleteTree(L"1");
            tree.Send({L"StreamRemoved", tree.DefaultApplication(), 1});
        };

        int opened = 0;
        {
            const CImportHook hook(ServerModule(), IMPORT(RegOpenKeyExW),
                                   [&, thread = GetCurrentThreadId()](auto original, auto... arguments) {
                                       if (GetCurrentThreadId() == thread && ++opened == moment)
                                       {
                                           change();
                                       }
                                       return original(arguments...);
                                   });
            ASSERT_EQ(m_Control->Initialize(CBstr(tree.ProductId())), S_OK);
        }
        if (opened < moment)
        {
            ASSERT_GT(moment, 10);
            break;
        }

        ASSERT_TRUE(tree.WaitUntilDelivered());
        EXPECT_EQ(Get(m_Control, &ICVControl::GetProfileCount), 2);
        EXPECT_TRUE(Get(m_Control, &ICVControl::OpenProfile, newProfile));
        EXPECT_EQ(Get(m_Control, &ICVControl::GetApplicationCount), 2);
        EXPECT_TRUE(Get(m_Control, &ICVControl::OpenApplicationById, newApplication));
        EXPECT_EQ(Get(m_Control, &ICVControl::GetStreamCount), 1);
        EXPECT_EQ(Get(m_Control, &ICVControl::GetVUMeterEnergy, kSet_VUMeterLevelFrontLeft, kSetD_Render), -20);
    }
}

TEST_F(ControlLifecycle, ObjectsOutliveTheirInitialisationAndTheirControl)
{
    m_Tree.GlobalStore().SetDword(L"kSet_RenderState", 1);
    for (const bool released : {false, true})
    {
        SCOPED_TRACE(released);
        const ComPtr<ICVProfile> profile = Get(m_Control, &ICVControl::OpenDefaultProfile);
        const ComPtr<ICVApplication> application = Get(m_Control, &ICVControl::OpenDefaultApplication);
        const ComPtr<ICVSetting> setting = OpenSetting(m_Control, kSet_RenderState);

        if (released)
        {
            m_Control.Reset();
        }
        else
        {
            ASSERT_EQ(m_Control->Initialize(nullptr), S_OK);
        }

        ICVProfile* opened = nullptr;
        EXPECT_EQ(application->GetProfile(&opened), E_UNEXPECTED);
        EXPECT_EQ(profile->SetName(CBstr(L"Late")), E_UNEXPECTED);
        EXPECT_EQ(setting->SetBoolSetting(VARIANT_FALSE), E_UNEXPECTED);
        EXPECT_EQ(Get(profile, &ICVProfile::GetName), L"Default");
        EXPECT_EQ(Get(setting, &ICVSetting::GetBoolSetting), VARIANT_TRUE);
        EXPECT_EQ(m_Tree.Clients().SubKeys().size(), released ? 0u : 1u);
        EXPECT_EQ(CanUnloadServer(), S_FALSE);
    }
}

} // namespace
} // namespace Testing
