// Controls that are released, made or changed at awkward moments. The simple control and the broadcast make all of
// these run alone.

#include "tests/client/control_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/signal.h"

#include <thread>

namespace Testing
{
namespace
{

using testing::IsEmpty;

// How long something that must wait is given to show that it does not.
constexpr std::chrono::milliseconds kGrace(100);

// A tag that the test bodies take as a template argument. It and Simple offer the same two names,
// so one body serves both kinds of control.
struct Basic
{
    using Client = CClient2;
    static ComPtr<ICVControl> Create() { return CreateControl(); }
};

struct Simple
{
    using Client = CSimpleClient;
    static ComPtr<ICVSimpleControl> Create() { return CreateSimpleControl(); }
};

void Broadcast()
{
    // Registering the same name gives the same number in every process of the session, so the
    // controls' windows know the message without a shared constant.
    const UINT message = RegisterWindowMessageW(L"AudioGraphSettings_GlobalProfile_SelectionChanged_EventName");
    EXPECT_TRUE(PostMessageW(HWND_BROADCAST, message, 0, 0));
}

// Not one of the event kinds. Provoke sends it as a window message, while the others go through
// the settings tree.
constexpr wchar_t kBroadcast[] = L"Broadcast";

// An event of that kind about the default application, or the broadcast.
void Provoke(const CSettingsRoot& root, const std::wstring& kind)
{
    if (kind == kBroadcast)
    {
        return Broadcast();
    }
    root.Send({kind, root.Application(L"Default").GetGuid(L"AppId").value(), kSet_RenderState});
}

// One way to reach each of a control's threads.
template <class Kind>
std::vector<std::wstring> KindsForEachThread()
{
    // The broadcast reaches the basic control on a thread of its own, so that control needs two
    // entries. The simple one is tested with a single event.
    return std::is_same_v<Kind, Basic> ? Arguments{L"ApplicationChanged", kBroadcast}
                                       : Arguments{L"ApplicationChanged"};
}

// Provokes every kind, over and over, while it lives.
std::jthread Flood(const CSettingsRoot& root)
{
    // The thread has its own copy of the root. Destroying the jthread asks it to stop and waits
    // for it, so a test ends the flood by leaving the scope.
    return std::jthread([root](const std::stop_token& stop) {
        while (!stop.stop_requested())
        {
            std::ranges::for_each(kEventKinds, [&](const wchar_t* kind) { Provoke(root, kind); });
            Broadcast();
            Sleep(1);
        }
    });
}

// The thread on which a control was released. Nothing has waited for that one.
class CCallbackThread
{
public:
    // Has to run on the callback's thread. It opens a real handle, because the pseudo handle of
    // GetCurrentThread would mean the waiting thread when used there.
    void NoteCurrent() { m_Handle = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()); }

    // First waits for the callback to note itself, then for that thread to finish. The handle is
    // closed here, so call it once for each noted thread.
    [[nodiscard]] bool WaitForEnd()
    {
        const bool ended = WaitUntil([&] { return m_Handle != nullptr; }) && WaitForHandle(m_Handle);
        CloseHandle(m_Handle);
        return ended;
    }

private:
    std::atomic<HANDLE> m_Handle = nullptr;
};

class ControlReleaseAlone : public testing::Test
{
protected:
    // Also called by hand between cases. With the controls gone, the server must be ready to
    // unload and no client key may be left in the tree.
    void TearDown() override
    {
        EXPECT_EQ(CanUnloadServer(), S_OK);
        EXPECT_THAT(m_Tree.Clients().SubKeys(), IsEmpty());
    }

    // Runs the body for each kind of control, and on each of its threads.
    void ForEachThread(auto body)
    {
        const auto run = [&]<class Kind>(Kind kind, const char* name) {
            for (const std::wstring& event : KindsForEachThread<Kind>())
            {
                SCOPED_TRACE(testing::Message() << name << ", " << event);
                body(kind, event);
            }
        };
        run(Basic(), "basic control");
        run(Simple(), "simple control");
    }

    const CApartment m_Apartment;
    const CSettingsTree m_Tree{L""};
};

// Releases controls while events pour in. After the release has returned, no callback may run and
// no reference to the client may be left.
TEST_F(ControlReleaseAlone, NoCallbackComesAfterAReleaseInTheMidstOfEvents)
{
    const std::jthread flood = Flood(m_Tree);
    const auto churn = []<class Kind>(Kind) {
        // The wait below is for 0 to 7 events in turn, so the release falls at different points:
        // round 0 releases at once, round 7 after seven callbacks.
        for (std::size_t round = 0; round < 40; ++round)
        {
            std::atomic<bool> released = false;
            typename Kind::Client client([&](const Event&) {
                // Gives up the processor before the check, so that a callback which outlives the
                // release has time to be caught.
                SwitchToThread();
                EXPECT_FALSE(released);
            });
            auto control = Kind::Create();
            Register(control, client);
            ASSERT_TRUE(client.WaitForSize(round % 8));

            control.Reset();
            released = true;
            EXPECT_EQ(client.References(), 1u);
        }
    };
    // Both kinds churn side by side. This thread is declared after the flood and is therefore
    // joined first, so events keep coming until it is done.
    const std::jthread other(churn, Basic());
    churn(Simple());
}

TEST_F(ControlReleaseAlone, WaitsForACallbackThatIsStillUsingTheControl)
{
    ForEachThread([&]<class Kind>(Kind, const std::wstring& kind) {
        auto control = Kind::Create();
        const CSignal entered;
        const CSignal released;
        // The plain pointer takes no reference, so the Reset below is the last release although
        // the callback still uses the control.
        typename Kind::Client client([&, unowned = control.Get()](const Event&) {
            entered.Set();
            // The signal is set only after Reset has returned. Running into the timeout here
            // proves that the release is waiting for this callback.
            EXPECT_FALSE(released.Wait(kGrace));
            LONG count = 0;
            EXPECT_EQ(unowned->GetProfileCount(&count), S_OK);
            // Takes the count up and down again while the last release is under way. That must not
            // start the destruction a second time.
            unowned->AddRef();
            unowned->Release();
        });
        Register(control, client);
        Provoke(m_Tree, kind);
        // Without this wait the control could be gone before the callback begins, and nothing
        // would be tested.
        EXPECT_TRUE(entered.Wait());

        control.Reset();
        released.Set();

        EXPECT_EQ(client.Size(), 1u);
    });
}

// Releases the control on the very thread that calls back, where waiting for the callback to end
// would never finish.
TEST_F(ControlReleaseAlone, InsideEachKindOfCallback)
{
    const auto release = [&]<class Kind>(Kind, const std::wstring& kind) {
        SCOPED_TRACE(testing::Message() << kind);
        auto control = Kind::Create();
        CCallbackThread thread;
        const CSignal sent;
        typename Kind::Client releaser([&](const Event&) {
            // Holds the first callback until both events are sent, so that the second is already
            // on its way when the control goes. The test for control covers a further call after
            // the release.
            if (sent.Wait() && control)
            {
                control.Reset();
                thread.NoteCurrent();
            }
        });
        typename Kind::Client next;
        Register(control, releaser);
        Register(control, next);

        Provoke(m_Tree, kind);
        Provoke(m_Tree, kind);
        sent.Set();

        ASSERT_TRUE(thread.WaitForEnd());
        // For kinds that begin with Stream the releaser is still called twice. For the others the
        // release in the first call is the end.
        EXPECT_EQ(releaser.Size(), kind.starts_with(L"Stream") ? 2u : 1u);
        // The basic control holds references on the clients of the event in hand. The simple one holds none.
        EXPECT_EQ(next.Size(), (std::is_same_v<Kind, Basic> ? releaser.Size() : 0u));
        // The fixture would check this only after the last kind. Doing it here ties a leftover to
        // the kind that caused it.
        TearDown();
    };

    release(Basic(), kBroadcast);
    for (const std::wstring kind : kEventKinds)
    {
        if (kind != L"DeviceSettingChanged")
        {
            release(Basic(), kind);
        }
        if (kind.starts_with(L"Profile") || kind.starts_with(L"Global") || kind == L"ApplicationChanged")
        {
            release(Simple(), kind);
        }
    }
}

// The client owns the control and gives it up when its own count reaches zero. That happens on the
// callback's thread, when the control drops the reference it held for the event in hand.
TEST_F(ControlReleaseAlone, ByTheLastReleaseOfAClientThatOwnsTheControl)
{
    struct Owner : CClient2
    {
        using CClient2::CClient2;

        IFACEMETHODIMP_(ULONG) Release() override
        {
            // Kept in a local because the count must be returned after the control is gone. The
            // object itself is not deleted: it lives on the stack of the test.
            const ULONG left = CClient2::Release();
            if (left == 0)
            {
                Unregister(control, *this);
                control.Reset();
                thread.NoteCurrent();
            }
            return left;
        }

        ComPtr<ICVControl> control = CreateControl();
        CCallbackThread thread;
    };

    for (const std::wstring& kind : KindsForEachThread<Basic>())
    {
        const CSignal entered;
        const CSignal dropped;
        Owner owner([&](const Event&) {
            entered.Set();
            EXPECT_TRUE(dropped.Wait());
        });
        Register(owner.control, owner);
        Provoke(m_Tree, kind);
        ASSERT_TRUE(entered.Wait());

        // Gives up the test's own reference while the callback runs. The 1 that is left is the
        // control's, so the last release is bound to come from there.
        EXPECT_EQ(owner.Release(), 1u);
        dropped.Set();

        // The thread still works with the owner's members, so it has to end before the owner
        // leaves the scope.
        ASSERT_TRUE(owner.thread.WaitForEnd());
    }
}

TEST_F(ControlReleaseAlone, AClientHandsItsPlaceToAnotherInsideACallback)
{
    ForEachThread([&]<class Kind>(Kind, const std::wstring& kind) {
        auto control = Kind::Create();
        typename Kind::Client successor;
        typename Kind::Client first([&](const Event&) {
            Unregister(control, first);
            Register(control, successor);
        });
        Register(control, first);

        Provoke(m_Tree, kind);
        // The size grows only after the callback has returned, so by now the successor is
        // registered and the second event can be sent.
        EXPECT_TRUE(first.WaitForSize(1));
        Provoke(m_Tree, kind);
        EXPECT_TRUE(successor.WaitForSize(1));

        // Releasing first makes the counts final: one event each, so the first client heard
        // nothing after it had stepped down.
        control.Reset();
        EXPECT_EQ(first.Size(), 1u);
        EXPECT_EQ(successor.Size(), 1u);
    });
}

// Inside a callback, one control is released and another is made. The new one must go on working
// after the control that called back is gone.
TEST_F(ControlReleaseAlone, OtherControlsAreMadeAndReleasedInsideACallback)
{
    ForEachThread([&]<class Kind>(Kind, const std::wstring& kind) {
        ComPtr<ICVSimpleControl> older = CreateSimpleControl();
        ComPtr<ICVControl> newer;
        CClient2 listener;
        typename Kind::Client client([&](const Event&) {
            older.Reset();
            newer = CreateControl();
        });
        auto control = Kind::Create();
        Register(control, client);

        Provoke(m_Tree, kind);
        ASSERT_TRUE(client.WaitForSize(1));

        control.Reset();
        Register(newer, listener);
        Broadcast();
        EXPECT_TRUE(listener.WaitForSize(1));
        // It was declared before the listener and would otherwise outlive it while the listener is
        // still registered.
        newer.Reset();
    });
}

// The broadcast's thread holds the lock of all message windows, which the callback that it waits for is about to need.
TEST_F(ControlReleaseAlone, InsideTheBroadcastWhileItsOwnCallbackMakesAControl)
{
    // The maker's callback stops halfway until the broadcast arrives. The releaser, called by that
    // broadcast, lets it go on and at once releases the victim, which has to wait for the maker.
    // The maker meanwhile makes a control, which needs the window lock.
    const auto release = [&]<class Kind>(Kind, auto firstStep) {
        const CSignal making;
        const CSignal releasing;
        auto victim = Kind::Create();
        typename Kind::Client maker([&](const Event& event) {
            if (event.kind == L"ProfileChanged")
            {
                making.Set();
                EXPECT_TRUE(releasing.Wait());
                CreateControl();
            }
        });
        CClient2 releaser([&](const Event&) {
            releasing.Set();
            // What is done to the victim just before its release: nothing, registering the maker
            // once more, or unregistering it.
            firstStep(victim, maker);
            victim.Reset();
        });
        Register(victim, maker);
        Provoke(m_Tree, L"ProfileChanged");
        ASSERT_TRUE(making.Wait());
        // Made only once the maker is inside its callback, so that the broadcast cannot come
        // before it.
        const ComPtr<ICVControl> control = CreateControl();
        Register(control, releaser);

        Broadcast();

        ASSERT_TRUE(releaser.WaitForSize(1));
        EXPECT_EQ(maker.Count({L"ProfileChanged", m_Tree.DefaultApplication()}), 1u);
    };
    release(Basic(), [](auto&...) {});
    release(Simple(), [](auto&...) {});
    release(Simple(), Register<ICVSimpleControl>);
    release(Simple(), Unregister<ICVSimpleControl>);
}

TEST_F(ControlReleaseAlone, AControlIsInitialisedAgainInsideItsCallback)
{
    for (const std::wstring& kind : KindsForEachThread<Basic>())
    {
        ComPtr<ICVControl> control = CreateControl();
        CCallbackThread thread;
        CClient2 client([&](const Event&) {
            // The size counts callbacks that have returned, so it is 0 during the first one only.
            // The second event must not initialise the control again.
            if (client.Size() == 0)
            {
                EXPECT_EQ(control->Initialize(nullptr), S_OK);
                thread.NoteCurrent();
            }
        });
        Register(control, client);

        Provoke(m_Tree, kind);
        // Initialising replaces the thread that called back. The old one has to end, and the next
        // event must arrive all the same.
        ASSERT_TRUE(thread.WaitForEnd());
        Provoke(m_Tree, kind);

        EXPECT_TRUE(client.WaitForSize(2));
        control.Reset();
    }
}

// Holds both controls and some of their objects while events flow, and ends in the way that its argument names.
PROCESS_ROLE(HolderOfControls)
{
    constexpr UINT kSuccess = 0;
    const std::wstring way = arguments[0];
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);

    const auto exitInside = [way](const Event& event) {
        if (event.kind == way)
        {
            // The role's own expectations go into the exit code, which is how the parent learns of
            // them.
            ExitProcess(testing::Test::HasFailure() ? EXIT_FAILURE : kSuccess);
        }
    };
    // Allocated and never freed, because the controls below live until the static destructors run
    // and may call their clients until then.
    CClient2& client = *new CClient2(exitInside);
    CSimpleClient& simpleClient = *new CSimpleClient(exitInside);
    static const ComPtr<ICVControl> control = CreateControl();
    static const ComPtr<ICVSimpleControl> simple = CreateSimpleControl();
    Register(control, client);
    Register(simple, simpleClient);
    // Gives away the reference without releasing it, so an object of the control is still open
    // when the process ends.
    OpenSetting(control, kSet_RenderState).Detach();
    // Makes sure that events are flowing to both controls before the process goes down.
    ASSERT_TRUE(client.WaitForSize(20) && simpleClient.WaitForSize(5));

    if (way == L"Leak")
    {
        // With one reference too many, the static destructors do not bring the controls to an end,
        // and the process exits with them alive.
        control->AddRef();
        simple->AddRef();
    }
    else if (way == L"ExitProcess")
    {
        exitInside({way});
    }
    else if (way != L"StaticDestructors")
    {
        // The remaining ways name an event. The main thread sleeps until a callback for that kind
        // ends the process from inside.
        Sleep(INFINITE);
    }
}

// The first three ways end the process from its main thread, the last three from inside a
// callback.
TEST(ProcessExitAlone, NeitherCrashesNorHangsWithControlsAlive)
{
    for (const wchar_t* way : {L"Leak", L"StaticDestructors", L"ExitProcess", L"ApplicationAdded",
                               L"CurrentProfileChanged", L"GlobalProfileSelectionChanged"})
    {
        const CSettingsTree tree(L"");
        // Declared after the tree, so the flood has stopped before the tree that it writes to is
        // taken down.
        const std::jthread flood = Flood(tree);
        EXPECT_EQ(CChildProcess(HolderOfControls, {way}).Wait(), 0u) << testing::PrintToString(way);
    }
}

} // namespace
} // namespace Testing
