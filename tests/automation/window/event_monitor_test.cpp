/*
 * Starts a monitor that owns a numbered window while it listens, and checks whom it calls when the
 * selection message arrives. Tests find the window by its class name and send it the message
 * directly, or call Event().Set(), which posts the message to the monitors of this and other
 * processes. The numbers they expect count from 1, so they hold in a process where no monitor has
 * started before. Posted messages arrive later, hence the polling with WaitUntil.
 */
#include "automation/window/event_monitor.h"

#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <future>

namespace Testing
{
namespace
{

using namespace AudioGraphSettings::GlobalProfile;
using testing::ElementsAre;
using testing::IsEmpty;

struct CListener final : AEventMonitorClient
{
    void SelectionChanged() override
    {
        // The count rises before the action runs, so whoever sees it rise may still overlap with
        // the action.
        ++calls;
        action();
    }

    std::atomic<int> calls = 0;
    std::function<void()> action = [] {};
};

UINT SelectionMessage()
{
    // Windows gives the same number for the same string to every caller in a session, so this is
    // the number that the monitor listens for.
    return RegisterWindowMessageW(L"AudioGraphSettings_GlobalProfile_SelectionChanged_EventName");
}

// The top-level window that has that number, or null. No other process has one while a test runs alone.
HWND MonitorWindow(int number)
{
    const std::wstring name = L"AudioGraphSettings::GlobalProfile::CEventMonitor::MsgWindow_CorvaneFXB_";
    return FindWindowW((name + std::to_wstring(number)).c_str(), nullptr);
}

// Returns once the window's handlers have run.
void Deliver(int number, UINT message = SelectionMessage())
{
    const HWND window = MonitorWindow(number);
    // A failed assertion leaves only this helper. The calling test goes on.
    ASSERT_NE(window, nullptr);
    SendMessageW(window, message, 0, 0);
}

// A broadcast from any other test would reach these monitors.
class EventMonitorAlone : public testing::Test
{
protected:
    CLogCapture m_Log{kLog_Warning};
    std::array<CListener, 2> m_Listeners; // In the order in which they are called.
    CListener& m_First = m_Listeners[0];
    CListener& m_Second = m_Listeners[1];
    // Declared last and so destroyed first, while the listeners that it may still hold are alive.
    std::unique_ptr<CEventMonitor> m_Monitor = std::make_unique<CEventMonitor>();
};

TEST_F(EventMonitorAlone, HasAHiddenWindowWithANewNameWhileItHasListeners)
{
    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    ASSERT_EQ(m_Monitor->RegisterClient(&m_Second), kErr_None);
    EXPECT_FALSE(IsWindowVisible(MonitorWindow(1)));
    Deliver(1);
    // A message other than the selection message calls nobody. The first listener thus ends with 1
    // call, the second with 2.
    Deliver(1, WM_APP);
    EXPECT_EQ(m_Monitor->UnregisterClient(&m_First), kErr_None);
    Deliver(1);
    EXPECT_EQ(m_Monitor->UnregisterClient(&m_Second), kErr_None);
    EXPECT_EQ(MonitorWindow(1), nullptr);
    EXPECT_EQ(m_First.calls, 1);
    EXPECT_EQ(m_Second.calls, 2);

    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    // A restart takes the next number instead of using 1 again.
    EXPECT_NE(MonitorWindow(2), nullptr);
    m_Monitor.reset();
    EXPECT_EQ(MonitorWindow(2), nullptr);
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

TEST_F(EventMonitorAlone, RefusesWhatIsAlreadyDone)
{
    Common::Log::CLogger::Instance().SetMaximumLevel(kLog_Debug);
    const std::wstring function = L" in function AudioGraphSettings::GlobalProfile::CEventMonitor::";

    m_Monitor->Stop();
    EXPECT_THAT(m_Log.Entries(), ElementsAre(L"CEventMonitor::Stop cannot stop a non started monitor"));
    EXPECT_EQ(m_Monitor->UnregisterClient(&m_First), kErr_NotFound);
    EXPECT_TRUE(m_Log.Has(L"Error 14 ", function + L"UnregisterClient"));

    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    EXPECT_EQ(m_Monitor->RegisterClient(&m_First), kErr_AlreadyExists);
    EXPECT_TRUE(m_Log.Has(L"Error 13 ", function + L"RegisterClient"));
    EXPECT_EQ(m_Monitor->Start(), kErr_AlreadyExists);
    EXPECT_TRUE(m_Log.Has(L"CEventMonitor::Start the monitor is already started"));
    EXPECT_TRUE(m_Log.Has(L"Error 13 ", function + L"Start"));

    // The refused second registration must not have added the listener twice: one message makes
    // one call.
    Deliver(1);
    EXPECT_EQ(m_First.calls, 1);
}

TEST_F(EventMonitorAlone, KeepsNeitherListenerNorNumberAfterAnyFailedStart)
{
    {
        // The hook lasts until the end of this block, so the start below makes a real window.
        const CImportHook hook(IMPORT(CreateWindowExW), Returning(nullptr, ERROR_ACCESS_DENIED));
        EXPECT_EQ(m_Monitor->RegisterClient(&m_First), kErr_SystemError);
    }
    EXPECT_EQ(m_Monitor->UnregisterClient(&m_First), kErr_NotFound);

    ASSERT_EQ(m_Monitor->Start(), kErr_None);
    // The monitor already runs without listeners, so registering fails at its attempt to start it
    // and must not keep the listener. That window 1 exists also shows that the failed creation
    // above used up no number.
    EXPECT_EQ(m_Monitor->RegisterClient(&m_First), kErr_AlreadyExists);
    Deliver(1);
    EXPECT_EQ(m_First.calls, 0);
}

TEST_F(EventMonitorAlone, LetsSendersOfLowerIntegrityThroughWhileItListens)
{
    std::vector<DWORD> actions;
    const CImportHook hook(IMPORT(ChangeWindowMessageFilterEx), [&](auto, HWND window, UINT id, DWORD action, auto) {
        // The window must exist at both calls: the filter is opened after its creation and closed
        // before its destruction. The hook answers FALSE, and registering succeeds all the same.
        EXPECT_EQ(window, MonitorWindow(1));
        EXPECT_EQ(id, SelectionMessage());
        actions.push_back(action);
        return FALSE;
    });

    EXPECT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    m_Monitor.reset();
    EXPECT_THAT(actions, ElementsAre(MSGFLT_ALLOW, MSGFLT_DISALLOW));
}

PROCESS_ROLE(SelectionBroadcaster)
{
    Event().Set();
}

TEST_F(EventMonitorAlone, EveryMonitorHearsItsOwnProcessAndAnother)
{
    CEventMonitor other;
    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    ASSERT_EQ(other.RegisterClient(&m_Second), kErr_None);

    Event().Set();
    ASSERT_TRUE(WaitUntil([&] { return m_First.calls == 1 && m_Second.calls == 1; }));
    EXPECT_EQ(CChildProcess(SelectionBroadcaster).Wait(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return m_First.calls == 2 && m_Second.calls == 2; }));
}

TEST(SelectionEvent, OnlyLogsAFailure)
{
    CLogCapture log;
    const CImportHook post(IMPORT(PostMessageW), Returning(FALSE, ERROR_ACCESS_DENIED));
    Event().Set();
    // The first hook stays in force, so posting in spite of the number 0 would add another record
    // with error 5.
    const CImportHook registration(IMPORT(RegisterWindowMessageW), Returning(0u));
    Event().Set();

    EXPECT_THAT(log.Take(), ElementsAre(L"Event::Set cannot Post the message. Error = 5",
                                        L"Event::Set the internal event Id is 0"));
}

TEST_F(EventMonitorAlone, CallsNoListenerAfterOneHasDestroyedIt)
{
    m_First.action = [&] { m_Monitor.reset(); };
    // Registered first but called second. Were it called in order of registration, its count would
    // be 1 before the monitor is gone.
    ASSERT_EQ(m_Monitor->RegisterClient(&m_Second), kErr_None);
    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);

    Deliver(1);
    EXPECT_TRUE(WaitUntil([] { return MonitorWindow(1) == nullptr; }));
    EXPECT_EQ(m_First.calls, 1);
    EXPECT_EQ(m_Second.calls, 0);
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

TEST_F(EventMonitorAlone, LetsAListenerStopAndStartItAgain)
{
    m_First.action = [&] {
        // Removing the sole listener stops the monitor from within its own handler, and
        // registering again starts it with the next number. Message 1 thus leaves window 2, and
        // message 2 leaves window 3.
        EXPECT_EQ(m_Monitor->UnregisterClient(&m_First), kErr_None);
        EXPECT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    };
    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);

    Deliver(1);
    Deliver(2);
    EXPECT_EQ(m_First.calls, 2);
    EXPECT_TRUE(WaitUntil([] { return MonitorWindow(1) == nullptr && MonitorWindow(2) == nullptr; }));
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

TEST_F(EventMonitorAlone, MonitorsStartAndStopAtOnceWhileBroadcastsFlow)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    // Not std::latch: this compiler's library can lose the wake-up of a thread that waits on an atomic.
    std::atomic<int> arrived = 0;
    const CSignal allArrived;
    const auto listenBriefly = [&] {
        if (++arrived == kThreads)
        {
            allArrived.Set();
        }
        ASSERT_TRUE(allArrived.Wait());
        for (int round = 0; round < kRounds; ++round)
        {
            std::atomic<bool> registered = true;
            CListener listener;
            listener.action = [&] {
                // Gives another thread the chance to finish UnregisterClient in the middle of this
                // call. The flag falls after that returns, so a call that outlives the removal is
                // caught here.
                SwitchToThread();
                EXPECT_TRUE(registered);
            };
            CEventMonitor monitor;
            ASSERT_EQ(monitor.RegisterClient(&listener), kErr_None);
            Event().Set();
            // Broadcasts of the other threads count too, so there may be more than one call.
            EXPECT_TRUE(WaitUntil([&] { return listener.calls > 0; }));
            // Puts another message on its way just before the listener is removed.
            Event().Set();
            EXPECT_EQ(monitor.UnregisterClient(&listener), kErr_None);
            registered = false;
        }
    };
    {
        // The future of std::async waits in its destructor, so all rounds are over at the end of
        // this block.
        std::array<std::future<void>, kThreads> threads;
        std::ranges::generate(threads, [&] { return std::async(std::launch::async, listenBriefly); });
    }

    ASSERT_EQ(m_Monitor->RegisterClient(&m_First), kErr_None);
    // Four threads with 10 rounds each have used the numbers 1 to 40, so this window has 41.
    EXPECT_NE(MonitorWindow(kThreads * kRounds + 1), nullptr);
}

} // namespace
} // namespace Testing
