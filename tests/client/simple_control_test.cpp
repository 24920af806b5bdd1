#include "tests/client/control_fixture.h"
#include "tests/support/child_process.h"

namespace Testing
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

using SimpleControlAlone = CSimpleControlFixture;

TEST_F(SimpleControlAlone, PassesItsCallsToABasicControl)
{
    m_Tree.AddStream(1, L"Default").SetFloat(L"kSet_VUMeterLevelFrontRight", -9);
    m_Tree.Send({L"StreamAdded", m_Tree.DefaultApplication(), 1});
    Heard();
    EXPECT_EQ(Get(m_Control, &ICVSimpleControl::GetStreamCount), 1);
    EXPECT_EQ(Get(m_Control, &ICVSimpleControl::GetVUMeterEnergy, kSet_VUMeterLevelFrontRight, kSetD_Render), -9);
    EXPECT_EQ(Get(m_Control, &ICVSimpleControl::GetSettingSource, kSet_EQ31HzGainDB), kSetS_Profile);
    EXPECT_EQ(OpenSetting(m_Control, kSet_RenderState)->SetBoolSetting(VARIANT_TRUE), S_OK);
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_RenderState"), 1u);

    constexpr GUID kFirstId = {1, 0, 0, {}};
    const ComPtr<ICVProfile> music = Get(m_Control, &ICVSimpleControl::AddProfile, CBstr(L"Music"));
    const GUID copy = IdOf(Get(m_Control, &ICVSimpleControl::DuplicateProfile, IdOf(music)));
    Get(m_Control, &ICVSimpleControl::AddProfileFromGUID, CBstr(L"Film"), kFirstId);
    EXPECT_EQ(m_Control->RemoveProfile(music.Get()), S_OK);

    EXPECT_EQ(Get(m_Control, &ICVSimpleControl::GetProfileCount), 3);
    EXPECT_EQ(Get(Get(m_Control, &ICVSimpleControl::GetProfile, 0), &ICVProfile::GetName), L"Film");
    EXPECT_EQ(Get(Get(m_Control, &ICVSimpleControl::OpenProfile, copy), &ICVProfile::GetName), L"Music_copy");
    EXPECT_EQ(IdOf(Get(m_Control, &ICVSimpleControl::OpenDefaultProfile)), m_Tree.DefaultProfile());
    ICVProfile* none = nullptr;
    EXPECT_EQ(m_Control->GetProfile(3, &none), TYPE_E_BUFFERTOOSMALL);
}

TEST_F(SimpleControlAlone, TheCurrentProfileIsThatOfTheDefaultApplication)
{
    const ComPtr<ICVProfile> music = Get(m_Control, &ICVSimpleControl::AddProfile, CBstr(L"Music"));
    EXPECT_EQ(IdOf(Get(m_Control, &ICVSimpleControl::OpenCurrentProfile)), m_Tree.DefaultProfile());
    Heard();

    EXPECT_EQ(m_Control->SetCurrentProfile(music.Get()), S_OK);

    EXPECT_EQ(m_Tree.Application(L"Default").GetGuid(L"ProfileId"), IdOf(music));
    EXPECT_EQ(IdOf(Get(m_Control, &ICVSimpleControl::OpenCurrentProfile)), IdOf(music));
    EXPECT_THAT(Heard(), ElementsAre(Event{L"CurrentProfileChanged", IdOf(music)}));
    EXPECT_EQ(m_Control->OpenCurrentProfile(nullptr), E_POINTER);
    EXPECT_EQ(m_Control->SetCurrentProfile(nullptr), E_POINTER);

    m_Tree.Key(L"Applications").DeleteTree(L"Default");
    m_Tree.Send({L"ApplicationRemoved", m_Tree.DefaultApplication()});
    Heard();
    ICVProfile* none = nullptr;
    EXPECT_EQ(m_Control->OpenCurrentProfile(&none), E_FAIL);
    EXPECT_EQ(m_Control->SetCurrentProfile(music.Get()), E_FAIL);
}

TEST_F(SimpleControlAlone, PassesOnOnlyTheEventsOfProfilesAndGlobalSettings)
{
    const GUID id = NewGuid();
    for (const wchar_t* kind : kEventKinds)
    {
        m_Tree.Send({kind, id, kSet_RenderState});
    }

    EXPECT_THAT(Heard(), testing::UnorderedElementsAre(Event{L"ProfileAdded", id}, Event{L"ProfileRemoved", id},
                                                       Event{L"ProfileChanged", id},
                                                       Event{L"ProfileSettingChanged", id, kSet_RenderState},
                                                       Event{L"GlobalSettingChanged", {}, kSet_RenderState}));
}

PROCESS_ROLE(ChooserOfAPlayersProfile)
{
    const CApartment apartment;
    const ComPtr<ICVControl> control = CreateControl();
    const ComPtr<ICVProfile> profile = Get(control, &ICVControl::OpenProfile, *ParseGuid(arguments[0]));
    EXPECT_EQ(Get(control, &ICVControl::OpenApplication, CBstr(L"player.exe"))->SetProfile(profile.Get()), S_OK);
}

TEST_F(SimpleControlAlone, TellsOfTheProfileOfAnyApplicationThatAnotherProcessChanges)
{
    const GUID profile = m_Tree.AddProfile(L"Music");
    m_Tree.Send({L"ApplicationAdded", m_Tree.AddApplication(L"player.exe", m_Tree.DefaultProfile())});
    Heard();

    ASSERT_EQ(CChildProcess(ChooserOfAPlayersProfile, {GuidText(profile)}).Wait(), 0u);

    EXPECT_THAT(Heard(), ElementsAre(Event{L"CurrentProfileChanged", profile}));
}

TEST_F(SimpleControlAlone, CallsAClientOncePerRegistrationWithoutAReference)
{
    CSimpleClient twice([&](const Event&) { EXPECT_EQ(twice.References(), 1u); });
    Register(m_Control, twice);
    Register(m_Control, twice);
    m_Tree.Send({L"ProfileChanged"});
    Heard();
    EXPECT_EQ(twice.Take().size(), 2u);

    Unregister(m_Control, twice);
    m_Tree.Send({L"ProfileChanged"});
    EXPECT_EQ(Heard().size(), 1u);
    EXPECT_THAT(twice.Take(), IsEmpty());

    CServerRecords records;
    ICVSimpleNotificationClient* none = nullptr;
    EXPECT_EQ(m_Control->RegisterNotificationClient(&none), E_UNEXPECTED);
    EXPECT_TRUE(records.Took(11, L"CCVSimpleControl::RegisterNotificationClient"));
    EXPECT_EQ(m_Control->RegisterNotificationClient(nullptr), E_POINTER);
    EXPECT_EQ(m_Control->UnregisterNotificationClient(nullptr), E_POINTER);
}

TEST_F(SimpleControlAlone, IsItselfAClientOfTheFirstKindOnly)
{
    ComPtr<ICVNotificationClient2> second;
    EXPECT_EQ(m_Control->QueryInterface(IID_PPV_ARGS(second.GetAddressOf())), E_NOINTERFACE);
    ComPtr<ICVNotificationClient> first;
    ASSERT_EQ(m_Control->QueryInterface(IID_PPV_ARGS(first.GetAddressOf())), S_OK);

    EXPECT_EQ(first->ApplicationChanged(NewGuid()), E_FAIL);
    EXPECT_EQ(first->ApplicationChanged(m_Tree.DefaultApplication()), S_OK);

    EXPECT_THAT(Heard(), ElementsAre(Event{L"CurrentProfileChanged", m_Tree.DefaultProfile()}));
}

TEST(SimpleControl, IsNotMadeIfItsBasicControlIsNot)
{
    const CApartment apartment;
    const CImportHook hook(ServerModule(), IMPORT(CoCreateInstance), Returning(REGDB_E_CLASSNOTREG));
    ComPtr<ICVSimpleControl> control;

    EXPECT_EQ(CoCreateInstance(__uuidof(CVSimpleControl), nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(control.GetAddressOf())),
              REGDB_E_CLASSNOTREG);

    EXPECT_FALSE(control);
    EXPECT_EQ(CanUnloadServer(), S_OK);
}

} // namespace
} // namespace Testing
