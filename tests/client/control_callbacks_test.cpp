#include "tests/client/control_fixture.h"
#include "tests/support/child_process.h"

namespace Testing
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

using ControlCallbacks = CBasicControlFixture;

TEST_F(ControlCallbacks, EachKindOfEventBecomesItsCallbacks)
{
    const GUID id = NewGuid();
    const Events passedOn = {
        {L"ApplicationAdded", id},
        {L"ApplicationRemoved", id},
        {L"ApplicationChanged", id},
        {L"ApplicationSettingChanged", id, kSet_RenderMute},
        {L"ProfileAdded", id},
        {L"ProfileRemoved", id},
        {L"ProfileChanged", id},
        {L"ProfileSettingChanged", id, kSet_EQ31HzGainDB},
        {L"GlobalSettingChanged", {}, kSet_RenderState},
    };
    for (const Event& event : passedOn)
    {
        m_Tree.Send(event);
        EXPECT_THAT(Heard(), ElementsAre(event));
    }
    for (const wchar_t* kind : {L"StreamAdded", L"StreamRemoved"})
    {
        m_Tree.Send({kind, id, 7});
        EXPECT_THAT(Heard(),
                    ElementsAre(Event{L"GlobalStreamListChanged"}, Event{L"ApplicationStreamListChanged", id}));
    }
    m_Tree.Send({L"DeviceSettingChanged", id, kSet_RenderMute});
    EXPECT_THAT(Heard(), IsEmpty());
}

TEST_F(ControlCallbacks, ClientsAreCalledOncePerRegistrationInOrderAndHeldOnlyMeanwhile)
{
    CJournal<std::pair<char, ULONG>> calls; // Who was called, and the references on the first client then.
    CClient first([&](const Event&) { calls.Add({'1', first.References()}); });
    CClient second([&](const Event&) { calls.Add({'2', first.References()}); });
    Register(m_Control, first);
    Register(m_Control, second);
    Register(m_Control, first);
    EXPECT_EQ(first.References(), 1u);

    m_Tree.Send({L"ProfileChanged"});
    Heard();
    EXPECT_THAT(calls.Take(), ElementsAre(std::pair('1', 3), std::pair('2', 2), std::pair('1', 2)));

    Unregister(m_Control, first);
    Unregister(m_Control, first);
    m_Tree.Send({L"ProfileChanged"});
    Heard();
    EXPECT_THAT(calls.Take(), ElementsAre(std::pair('2', 1)));

    CServerRecords records;
    ICVNotificationClient* none = nullptr;
    EXPECT_EQ(m_Control->RegisterNotificationClient(&none), E_UNEXPECTED);
    EXPECT_TRUE(records.Took(11, L"CCVControl::RegisterNotificationClient"));
    EXPECT_EQ(m_Control->UnregisterNotificationClient(&none), S_OK);
    Unregister(m_Control, second);
}

TEST_F(ControlCallbacks, AClientThatThrowsDoesNotStopTheNext)
{
    CClient thrower([](const Event&) { throw std::runtime_error("from a client"); });
    Unregister(m_Control, m_Client);
    Register(m_Control, thrower);
    Register(m_Control, m_Client);

    m_Tree.Send({L"ProfileChanged"});

    EXPECT_THAT(Heard(), ElementsAre(Event{L"ProfileChanged"}));
    Unregister(m_Control, thrower);
}

TEST_F(ControlCallbacks, AClientFindsProfilesAndApplicationsUpToDateButStreamsAsTheyWere)
{
    CJournal<std::array<LONG, 3>> counts;
    CClient counter([&](const Event&) {
        counts.Add({Get(m_Control, &ICVControl::GetProfileCount), Get(m_Control, &ICVControl::GetApplicationCount),
                    Get(m_Control, &ICVControl::GetStreamCount)});
    });
    Register(m_Control, counter);
    const auto countsAt = [&](const Event& event) {
        m_Tree.Send(event);
        Heard();
        return counts.Take().at(0);
    };

    const GUID profile = m_Tree.AddProfile(L"Music");
    EXPECT_THAT(countsAt({L"ProfileAdded", profile}), ElementsAre(2, 1, 0));
    const GUID application = m_Tree.AddApplication(L"player.exe", profile);
    EXPECT_THAT(countsAt({L"ApplicationAdded", application}), ElementsAre(2, 2, 0));
    m_Tree.AddStream(1, L"Default");
    EXPECT_THAT(countsAt({L"StreamAdded", m_Tree.DefaultApplication(), 1}), ElementsAre(2, 2, 0));
    m_Tree.Key(L"Applications").DeleteTree(L"player.exe");
    EXPECT_THAT(countsAt({L"ApplicationRemoved", application}), ElementsAre(2, 1, 1));
    m_Tree.Key(L"Profiles").DeleteTree(GuidText(profile));
    EXPECT_THAT(countsAt({L"ProfileRemoved", profile}), ElementsAre(1, 1, 1));
    Unregister(m_Control, counter);
}

TEST_F(ControlCallbacks, TheUsersOfARemovedProfileGetTheDefaultOneBeforeClientsHearOfIt)
{
    const GUID removed = m_Tree.AddProfile(L"Removed");
    const GUID remade = m_Tree.AddProfile(L"Made again");
    const GUID user = m_Tree.AddApplication(L"user.exe", removed);
    m_Tree.AddApplication(L"other.exe", remade);
    ASSERT_EQ(m_Control->Initialize(nullptr), S_OK);
    CClient checker([&](const Event&) {
        EXPECT_EQ(m_Tree.Application(L"user.exe").GetGuid(L"ProfileId"), m_Tree.DefaultProfile());
    });
    Register(m_Control, checker);

    m_Tree.Key(L"Profiles").DeleteTree(GuidText(removed));
    m_Tree.Send({L"ProfileRemoved", removed});
    ASSERT_TRUE(checker.WaitForSize(2));
    EXPECT_THAT(Heard(), ElementsAre(Event{L"ProfileRemoved", removed}, Event{L"ApplicationChanged", user}));
    Unregister(m_Control, checker);

    m_Tree.Key(L"Profiles").DeleteTree(GuidText(remade));
    m_Tree.AddProfile(L"On its new key", remade);
    m_Tree.Send({L"ProfileRemoved", remade});
    EXPECT_THAT(Heard(), ElementsAre(Event{L"ProfileRemoved", remade}));
    EXPECT_EQ(m_Tree.Application(L"other.exe").GetGuid(L"ProfileId"), remade);
    EXPECT_EQ(Get(Get(m_Control, &ICVControl::OpenProfile, remade), &ICVProfile::GetName), L"On its new key");
}

PROCESS_ROLE(EditorOfANewGlobalProfile)
{
    const CApartment apartment;
    const ComPtr<ICVControl> control = CreateControl(CSettingsRoot(arguments[0]));
    const ComPtr<ICVProfile> profile =
        Get(control, &ICVControl::AddProfileFromGUID, CBstr(L"Night"), *ParseGuid(arguments[1]));
    const ComPtr<ICVApplication> application = Get(control, &ICVControl::OpenDefaultApplication);
    CClient2 client;
    Register(control, client);

    EXPECT_EQ(profile->SetName(CBstr(L"Late night")), S_OK);
    EXPECT_EQ(OpenSetting(profile, kSet_EQ31HzGainDB)->SetFloatSetting(-6), S_OK);
    EXPECT_EQ(OpenSetting(application, kSet_RenderMute)->SetBoolSetting(VARIANT_TRUE), S_OK);
    EXPECT_EQ(OpenSetting(control, kSet_RenderState)->SetBoolSetting(VARIANT_TRUE), S_OK);
    EXPECT_EQ(application->SetProfile(profile.Get()), S_OK);
    EXPECT_EQ(control->SetGlobalProfile(profile.Get()), S_OK);

    EXPECT_TRUE(client.WaitFor({L"GlobalProfileSelectionChanged", IdOf(profile)}));
    Unregister(control, client);
}

using ControlCallbacksAlone = ControlCallbacks;

TEST_F(ControlCallbacksAlone, TheChangesAndTheBroadcastOfAnotherProcessArrive)
{
    CClient2 extended;
    Register(m_Control, extended);
    CClient2 stranger;
    const CSettingsTree otherProduct;
    const ComPtr<ICVControl> otherControl = CreateControl(otherProduct);
    Register(otherControl, stranger);
    const GUID profile = NewGuid();
    const GUID application = m_Tree.DefaultApplication();

    ASSERT_EQ(CChildProcess(EditorOfANewGlobalProfile, {m_Tree.ProductId(), GuidText(profile)}).Wait(), 0u);

    const Event selection = {L"GlobalProfileSelectionChanged", profile};
    ASSERT_TRUE(extended.WaitFor(selection));
    Events expected = {
        {L"ProfileAdded", profile},
        {L"ProfileChanged", profile},
        {L"ProfileSettingChanged", profile, kSet_EQ31HzGainDB},
        {L"ApplicationSettingChanged", application, kSet_RenderMute},
        {L"GlobalSettingChanged", {}, kSet_RenderState},
        {L"ApplicationChanged", application},
    };
    EXPECT_THAT(Heard(), testing::UnorderedElementsAreArray(expected));
    expected.push_back(selection);
    EXPECT_THAT(extended.Take(), testing::UnorderedElementsAreArray(expected));

    // The broadcast names no product, so every control tells of its own global profile.
    ASSERT_TRUE(stranger.WaitForSize(1));
    EXPECT_THAT(stranger.Take(), ElementsAre(Event{selection.kind, otherProduct.DefaultProfile()}));
    Unregister(m_Control, extended);
}

// The hidden windows of the controls of a process.
std::vector<HWND> ControlWindows(DWORD process = GetCurrentProcessId())
{
    struct Search
    {
        DWORD process;
        std::vector<HWND> found;
    } search = {process, {}};
    EnumWindows(
        [](HWND window, LPARAM context) {
            constexpr std::wstring_view kClassName =
                L"AudioGraphSettings::GlobalProfile::CEventMonitor::MsgWindow_CorvaneFXB_";
            Search& query = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[256] = {};
            GetClassNameW(window, name, ARRAYSIZE(name));
            if (owner == query.process && std::wstring_view(name).starts_with(kClassName))
            {
                query.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posts or sends a message to the one control window of another process, or posts it to the window's thread.
PROCESS_ROLE(IntruderOnAControlsWindow)
{
    const std::vector<HWND> windows = ControlWindows(std::stoul(arguments[0]));
    ASSERT_EQ(windows.size(), 1u);
    const UINT message = std::stoul(arguments[2]);
    if (arguments[1] == L"post")
    {
        EXPECT_TRUE(PostMessageW(windows[0], message, 0, 0));
    }
    else if (arguments[1] == L"send")
    {
        EXPECT_EQ(SendMessageW(windows[0], message, 0, 0), 0);
    }
    else
    {
        EXPECT_TRUE(PostThreadMessageW(GetWindowThreadProcessId(windows[0], nullptr), message, 0, 0));
    }
}

// Any program may ask all top-level windows to close.
TEST_F(ControlCallbacksAlone, TheBroadcastStillArrivesAfterTheWindowWasAskedToClose)
{
    CClient2 extended;
    Register(m_Control, extended);
    const std::vector<HWND> windows = ControlWindows();
    ASSERT_EQ(windows.size(), 1u);
    SendMessageW(windows[0], WM_CLOSE, 0, 0);
    PostMessageW(windows[0], WM_CLOSE, 0, 0);

    const UINT selection = RegisterWindowMessageW(L"AudioGraphSettings_GlobalProfile_SelectionChanged_EventName");
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, selection, 0, 0));
    EXPECT_TRUE(extended.WaitFor({L"GlobalProfileSelectionChanged", m_Tree.DefaultProfile()}));
    EXPECT_EQ(ControlWindows(), windows);
    Unregister(m_Control, extended);
}

// Only the control ends its window, and it still can in time.
TEST_F(ControlCallbacksAlone, TheBroadcastStillArrivesAfterAnotherProcessTriedToEndTheWindow)
{
    CClient2 extended;
    Register(m_Control, extended);
    const UINT selection = RegisterWindowMessageW(L"AudioGraphSettings_GlobalProfile_SelectionChanged_EventName");
    const Event heard = {L"GlobalProfileSelectionChanged", m_Tree.DefaultProfile()};
    const std::pair<const wchar_t*, UINT> intrusions[] = {
        {L"post", WM_QUIT},      {L"thread", WM_QUIT}, {L"send", WM_DESTROY}, {L"post", WM_DESTROY},
        {L"send", WM_NCDESTROY}, {L"send", WM_CLOSE},  {L"post", WM_CLOSE},
    };
    for (const auto& [how, message] : intrusions)
    {
        SCOPED_TRACE(testing::Message() << how << ' ' << message);
        const std::vector<HWND> windows = ControlWindows();
        ASSERT_EQ(windows.size(), 1u);
        const std::wstring process = std::to_wstring(GetCurrentProcessId());
        ASSERT_EQ(CChildProcess(IntruderOnAControlsWindow, {process, how, std::to_wstring(message)}).Wait(), 0u);

        ASSERT_TRUE(PostMessageW(HWND_BROADCAST, selection, 0, 0));
        EXPECT_TRUE(extended.WaitFor(heard));
        EXPECT_EQ(ControlWindows(), windows);
        extended.Take();

        CServerRecords records;
        ASSERT_EQ(m_Control->Initialize(nullptr), S_OK); // Stops the window, and makes another.
        EXPECT_FALSE(records.Took(9, L"MsgWindow::CMsgWindow::WaitAndReleaseThread"));
    }
    Unregister(m_Control, extended);
}

} // namespace
} // namespace Testing
