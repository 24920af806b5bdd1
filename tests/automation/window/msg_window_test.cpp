/*
 * Exercises a window that runs on a thread of its own and offers each message to its clients in
 * turn until one handles it. The clients write their calls into a journal, and tests compare its
 * order, and the log, with what they expect. The fixture's Create keeps the window's handle and a
 * handle to its thread, so that ExpectNothingLeft can check thread, window, store and window class
 * after the object is gone. Clients and journal have to outlive the window thread's last call to
 * them.
 */
#include "automation/window/msg_window.h"
#include "automation/window/msg_window_store.h"

#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/signal.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

#include <future>

namespace Testing
{
namespace
{

using MsgWindow::CMsgWindow;
using MsgWindow::CMsgWindowClient;
using MsgWindow::CMsgWindowStore;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr wchar_t kClassName[] = L"Test window";
constexpr UINT kPing = WM_APP;

// Notes its calls in a journal, as "name call". Of the messages it notes only kPing and WM_CLOSE.
class CClient final : public CMsgWindowClient
{
public:
    CClient(CJournal<std::string>& calls, std::string name) : m_Calls(calls), m_Name(std::move(name)) {}

    HWND Window() const { return m_Window; }
    HANDLE Thread() const { return m_Thread; }

    std::function<void()> onCreated = [] {};
    std::function<void()> onPing = [] {};
    // While this is empty, the client leaves a ping to the next one.
    std::optional<LRESULT> answer;

private:
    void SetWindow(HWND window, HANDLE thread) override
    {
        CMsgWindowClient::SetWindow(window, thread);
        Note("set");
    }

    void ResetWindow() override
    {
        CMsgWindowClient::ResetWindow();
        Note("reset");
    }

    void OnWindowCreated() override
    {
        // Runs before the note, here and in the ping, so whatever the action causes stands in the
        // journal ahead of this client's own entry.
        onCreated();
        Note("created");
    }

    void OnMessageLoopEnd() override { Note("end"); }

    bool HandleMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override
    {
        if (message == WM_CLOSE)
        {
            // Noted but not handled. The entry lets a test see that a request to close reached a
            // client at all.
            Note("close");
        }
        if (message != kPing)
        {
            return false;
        }
        onPing();
        Note("ping");
        *result = answer.value_or(-1);
        // Without an answer, the result has been set to -1 although the message counts as not
        // handled. A window that used it anyway would answer -1 where the tests expect 0.
        return answer.has_value();
    }

    void Note(const char* call) { m_Calls.Add(m_Name + ' ' + call); }

    CJournal<std::string>& m_Calls;
    const std::string m_Name;
};

std::unique_ptr<CMsgWindow> NewWindow(const std::vector<CMsgWindowClient*>& clients, const wchar_t* name = kClassName)
{
    // This makes the object alone. The window exists once Create has succeeded.
    return std::make_unique<CMsgWindow>(name, clients, CMsgWindow::EKind::MessageOnly, nullptr);
}

bool IsClassRegistered(const wchar_t* name = kClassName)
{
    WNDCLASSW found = {};
    return GetClassInfoW(GetModuleHandleW(nullptr), name, &found);
}

class MessageWindow : public testing::Test
{
protected:
    // Leaves the journal empty.
    void Create(const std::vector<CMsgWindowClient*>& clients)
    {
        m_Window = NewWindow(clients);
        ASSERT_EQ(m_Window->Create(), kErr_None);
        m_Handle = m_Window->GetHandle();
        // An open handle keeps the exit code readable after the thread has ended, and keeps its id
        // from being given to another thread.
        m_Thread.Reset(OpenThread(THREAD_ALL_ACCESS, FALSE, GetWindowThreadProcessId(m_Handle, nullptr)));
        // Drops the "set" and "created" entries, so tests see just what follows the start.
        m_Calls.Take();
    }

    LRESULT Ping() const { return SendMessageW(m_Handle, kPing, 0, 0); }

    void ExpectNothingLeft() const
    {
        // Starts with a value that fails the check below, so that an exit code that was never read
        // cannot pass for 0.
        DWORD exitCode = STILL_ACTIVE;
        // Waiting comes first: the checks below hold once the thread has finished its own cleanup.
        EXPECT_TRUE(WaitForHandle(m_Thread.Get()) && GetExitCodeThread(m_Thread.Get(), &exitCode));
        EXPECT_EQ(exitCode, 0u);
        EXPECT_FALSE(IsWindow(m_Handle));
        EXPECT_EQ(CMsgWindowStore::Instance().Find(m_Handle), nullptr);
        EXPECT_FALSE(IsClassRegistered());
    }

    CLogCapture m_Log{kLog_Warning};
    CJournal<std::string> m_Calls;
    CClient m_A{m_Calls, "a"};
    CClient m_B{m_Calls, "b"};
    // Declared after the journal and the clients, so it is destroyed before them and can still
    // call them at its end.
    std::unique_ptr<CMsgWindow> m_Window;
    HWND m_Handle = nullptr;
    CHandle m_Thread;
};

TEST_F(MessageWindow, TellsItsFirstClientsOfItsStartInOrder)
{
    // Other test programs make windows of kClassName on the desktop that they all share: this one has its own class.
    const std::wstring className = kClassName + std::to_wstring(GetCurrentProcessId());
    // The client b is listed first although it is declared second, which shows that the order of
    // the list counts. Each client gets its window before any hears of the creation.
    m_Window = NewWindow({&m_B, &m_A}, className.c_str());
    ASSERT_EQ(m_Window->Create(), kErr_None);

    EXPECT_THAT(m_Calls.Take(), ElementsAre("b set", "a set", "b created", "a created"));
    EXPECT_EQ(m_A.Window(), m_Window->GetHandle());
    EXPECT_EQ(GetThreadId(m_A.Thread()), GetWindowThreadProcessId(m_A.Window(), nullptr));
    EXPECT_NE(GetThreadId(m_A.Thread()), GetCurrentThreadId());
    // A message-only window is found under HWND_MESSAGE, not among the top-level windows.
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, className.c_str(), nullptr), m_A.Window());

    EXPECT_EQ(m_Window->Create(), kErr_InvalidOperation);
    EXPECT_THAT(m_Log.Take(),
                ElementsAre(L"Error 12 in function MsgWindow::CMsgWindow::Create: Window already created"));
}

TEST_F(MessageWindow, TellsItsClientsOfItsEndAndLeavesNothingBehind)
{
    Create({&m_A, &m_B});
    m_Window.reset();

    // All clients hear of the end of the loop before the first of them loses its window.
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a end", "b end", "a reset", "b reset"));
    ExpectNothingLeft();
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

TEST_F(MessageWindow, LetsLaterClientsComeAndGo)
{
    Create({&m_A});

    // A client that comes later is given the window at once, but is not told of a creation that is
    // already past.
    EXPECT_EQ(m_Window->RegisterClient(&m_B), kErr_None);
    EXPECT_EQ(m_B.Window(), m_Handle);
    EXPECT_EQ(m_Window->RegisterClient(&m_B), kErr_AlreadyExists);
    Ping();
    EXPECT_EQ(m_Window->UnregisterClient(&m_B), kErr_None);
    EXPECT_EQ(m_Window->UnregisterClient(&m_B), kErr_NotFound);
    // A client from the constructor's list stays for the life of the window, so it also hears the
    // second ping.
    EXPECT_EQ(m_Window->UnregisterClient(&m_A), kErr_InvalidOperation);
    Ping();

    EXPECT_THAT(m_Calls.Take(), ElementsAre("b set", "a ping", "b ping", "b reset", "a ping"));
    EXPECT_THAT(
        m_Log.Take(),
        ElementsAre(L"Error 13 (resource or object already exists) in function MsgWindow::CMsgWindow::RegisterClient",
                    L"Error 14 (resource or object not found) in function MsgWindow::CMsgWindow::UnregisterClient",
                    L"Error 12 in function MsgWindow::CMsgWindow::UnregisterClient: "
                    L"This client was not registered dynamically"));
}

TEST_F(MessageWindow, AnswersWithTheFirstClientThatHandlesAMessage)
{
    Create({&m_A, &m_B});

    EXPECT_EQ(Ping(), 0);
    // The window thread reads the answer during a ping, and Ping waits for that to finish, so
    // changing it between pings needs no lock.
    m_B.answer = 2;
    EXPECT_EQ(Ping(), 2);
    m_Calls.Take();
    m_A.answer = 1;
    EXPECT_EQ(Ping(), 1);
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a ping"));

    m_A.onPing = [] { throw std::runtime_error("thrown"); };
    // The exception stays inside the window's thread and ends the handling: the result is 0, not
    // the 2 that b would still give.
    EXPECT_EQ(Ping(), 0);
    EXPECT_TRUE(m_Log.Has(L"STL exception: thrown"));
}

TEST_F(MessageWindow, ReportsAFailedCreationAndCanBeCreatedAfterwards)
{
    m_Window = NewWindow({&m_A});
    const auto expectFailure = [&](auto import, auto result, const std::wstring& record) {
        // The hook ends with each call of the lambda, so one import fails at a time. All attempts
        // use the same object: a class left registered by one could make the next fail with
        // another record than the expected one.
        const CImportHook hook(import, Returning(result, ERROR_ACCESS_DENIED));
        EXPECT_EQ(m_Window->Create(), kErr_SystemError);
        EXPECT_EQ(m_Window->GetHandle(), nullptr);
        EXPECT_TRUE(m_Log.Has(L"Error 2 in function MsgWindow::CMsgWindow::" + record + L" raised error 5")) << record;
    };
    expectFailure(IMPORT(RegisterClassExW), ATOM{0}, L"Create: RegisterClassExW");
    expectFailure(IMPORT(CreateThread), nullptr, L"Create: CreateThread");
    expectFailure(IMPORT(CreateWindowExW), nullptr, L"CreateWindowInstance: CreateWindowExW");
    EXPECT_TRUE(m_Log.Has(L"Error 2 in function MsgWindow::CMsgWindow::Create: System error 2"));

    EXPECT_EQ(m_Window->Create(), kErr_None);
    // These come from the last attempt. The failed ones called no client.
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a set", "a created"));
}

// As Wine does for a top-level window when it has no display driver: the window is made, and gone again by the time
// that CreateWindowExW fails.
TEST_F(MessageWindow, KeepsNoWindowThatTheSystemDestroyedBeforeItsCreationReturned)
{
    HWND made = nullptr;
    const CImportHook hook(IMPORT(CreateWindowExW), [&](auto original, auto... arguments) {
        made = original(arguments...);
        DestroyWindow(made);
        // Set after DestroyWindow, which may change the last error itself. The log shows this
        // value as 126.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return HWND{};
    });
    m_Window = NewWindow({&m_A});
    EXPECT_EQ(m_Window->Create(), kErr_SystemError);

    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(IsWindow(made));
    // An entry left here would belong to a handle that no longer names a window.
    EXPECT_EQ(CMsgWindowStore::Instance().Find(made), nullptr);
    EXPECT_TRUE(m_Log.Has(L"CreateWindowInstance: CreateWindowExW raised error 126"));
    EXPECT_THAT(m_Calls.Take(), IsEmpty());
}

TEST_F(MessageWindow, GoesOnAfterAnotherThreadAsksItToClose)
{
    Create({&m_A});

    SendMessageW(m_Handle, WM_CLOSE, 0, 0);
    SendMessageW(m_Handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(m_Handle, WM_CLOSE, 0, 0);
    // Posted behind the last WM_CLOSE, so the window has survived all three requests once this is
    // heard. The journal has no "close", so none of them was passed to the client.
    PostMessageW(m_Handle, kPing, 0, 0);

    ASSERT_TRUE(m_Calls.WaitFor("a ping"));
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a ping"));
}

// Any program can post or send these to a window, or post to its thread. Only the owner ends the loop and the window.
TEST_F(MessageWindow, GoesOnAfterAnotherThreadTriesToEndItAndStopsWhenItsOwnerAsks)
{
    // The ping is posted after the intrusion. Once the thread has dispatched it, or has ended, the intrusion has done
    // what it can: a ping that no client heard fails the test then, not at the deadline.
    CJournal<UINT> dispatched;
    const CImportHook hook(IMPORT(DispatchMessageW), [&](auto original, const MSG* message) {
        const LRESULT result = original(message);
        // Added after the original call returns, so a ping in this journal has already been
        // through the client.
        dispatched.Add(message->message);
        return result;
    });
    const auto post = [&](UINT message) { return PostMessageW(m_Handle, message, 0, 0); };
    const auto send = [&](UINT message) { return SendMessageW(m_Handle, message, 0, 0) == 0; };
    // GetMessageW returns 0 for WM_QUIT whoever posted it, so that result alone does not tell the
    // thread that its owner wants it to end.
    const std::pair<const char*, std::function<bool()>> intrusions[] = {
        {"WM_QUIT posted", [&] { return post(WM_QUIT); }},
        {"WM_QUIT posted to the thread",
         [&] { return PostThreadMessageW(GetThreadId(m_Thread.Get()), WM_QUIT, 0, 0); }},
        {"WM_DESTROY sent", [&] { return send(WM_DESTROY); }},
        {"WM_DESTROY posted", [&] { return post(WM_DESTROY); }},
        {"WM_NCDESTROY sent", [&] { return send(WM_NCDESTROY); }},
        {"WM_NCDESTROY posted", [&] { return post(WM_NCDESTROY); }},
    };
    for (const auto& [intrusion, intrude] : intrusions)
    {
        SCOPED_TRACE(intrusion);
        Create({&m_A});
        const CMsgWindow::Shared* registered = CMsgWindowStore::Instance().Find(m_Handle);
        // Removes the ping of the round before, which would end the wait below at once.
        dispatched.Take();

        EXPECT_TRUE(intrude());
        post(kPing);
        // The empty timeout makes this a mere look at the thread, repeated by WaitUntil.
        EXPECT_TRUE(WaitUntil([&] { return dispatched.Count(kPing) > 0 || WaitForHandle(m_Thread.Get(), {}); }));
        EXPECT_EQ(CMsgWindowStore::Instance().Find(m_Handle), registered);

        m_Window.reset();
        EXPECT_THAT(m_Calls.Take(), ElementsAre("a ping", "a end", "a reset"));
        ExpectNothingLeft();
        EXPECT_THAT(m_Log.Take(), IsEmpty());
    }
}

TEST_F(MessageWindow, TakesNoPointerFromAForgedCreation)
{
    Create({&m_A});
    const CMsgWindow::Shared* registered = CMsgWindowStore::Instance().Find(m_Handle);
    CREATESTRUCTW forged = {};
    // Points to the structure itself, so a window that believed it would show up in the store with
    // a different pointer.
    forged.lpCreateParams = &forged;

    // Comes first because a window that gave up its entry on a sent WM_DESTROY might accept a new
    // one from the WM_CREATE that follows.
    SendMessageW(m_Handle, WM_DESTROY, 0, 0);
    SendMessageW(m_Handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&forged));
    EXPECT_EQ(CMsgWindowStore::Instance().Find(m_Handle), registered);
}

TEST_F(MessageWindow, EndsItsLoopWhenNoMessageCanBeRead)
{
    // GetMessageW reports an error as -1, which is not zero: a loop that stops at 0 alone would
    // run forever.
    const CImportHook hook(IMPORT(GetMessageW), Returning(-1, ERROR_INVALID_WINDOW_HANDLE));
    m_Window = NewWindow({&m_A});
    EXPECT_EQ(m_Window->Create(), kErr_None);

    ASSERT_TRUE(m_Calls.WaitFor("a reset"));
    // The thread has already ended by itself, so destroying the object must not tell the client a
    // second time.
    m_Window.reset();
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a set", "a created", "a end", "a reset"));
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

TEST_F(MessageWindow, AbandonsAThreadThatDoesNotEndAndCallsNoClientAfterwards)
{
    const CSignal inside;
    const CSignal goOn;
    m_A.onPing = [&] {
        inside.Set();
        EXPECT_TRUE(goOn.Wait());
    };
    Create({&m_A, &m_B});
    // Posted, not sent, because this thread has to go on while the handler blocks.
    PostMessageW(m_Handle, kPing, 0, 0);
    ASSERT_TRUE(inside.Wait());

    CJournal<DWORD> timeouts;
    {
        const CImportHook hook(IMPORT(WaitForSingleObject), [&](auto original, HANDLE handle, DWORD timeout) {
            // Compares thread ids because the window waits on a handle of its own, with another
            // value than the fixture's.
            if (GetThreadId(handle) == GetThreadId(m_Thread.Get()))
            {
                timeouts.Add(timeout);
            }
            return original(handle, timeout);
        });
        m_Window.reset();
        // Set after the object is gone, so the handler returns into a window without an owner.
        goOn.Set();
    }
    EXPECT_THAT(timeouts.Take(), ElementsAre(2000u));
    EXPECT_THAT(m_Log.Take(), ElementsAre(L"Error 9 (the operation timed out) in function "
                                          L"MsgWindow::CMsgWindow::WaitAndReleaseThread"));

    // Also waits for the abandoned thread, which still uses the signals and the client of this
    // test. It has to clean up by itself.
    ExpectNothingLeft();
    // The ping was already with a, which finishes it. After that b is not asked, and neither
    // client hears of the end.
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a ping"));
}

TEST_F(MessageWindow, HoldsTheStoresLockThroughoutAHandler)
{
    CCriticalSection& lock = CMsgWindowStore::Instance().GetLock();
    m_A.onPing = [&] {
        // The lock is lent out for these two steps, and must be back afterwards.
        EXPECT_EQ(NewWindow({}, L"Inner window")->Create(), kErr_None);
        // Tried from a third thread, because a critical section lets the thread that holds it
        // enter again.
        EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.TryLock(); }).get());
    };
    Create({&m_A});
    Ping();

    m_Window.reset();
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST_F(MessageWindow, PassesOverAClientThatAHandlerUnregistered)
{
    // The client b stands behind a in the same round, so it must be skipped for the very ping that
    // is being handled. Its "reset" precedes "a ping" because a notes the ping last.
    m_A.onPing = [&] { EXPECT_EQ(m_Window->UnregisterClient(&m_B), kErr_None); };
    Create({&m_A});
    ASSERT_EQ(m_Window->RegisterClient(&m_B), kErr_None);

    Ping();
    EXPECT_THAT(m_Calls.Take(), ElementsAre("b set", "b reset", "a ping"));
}

TEST_F(MessageWindow, LetsAClientMakeAndDestroyAnotherWindow)
{
    // The inner window is a temporary that is destroyed at the end of the statement, so b goes
    // through its whole life before a's handler returns. The run at creation is cleared from the
    // journal by Create, and the run at the ping is compared.
    m_A.onCreated = m_A.onPing = [&] { EXPECT_EQ(NewWindow({&m_B}, L"Inner window")->Create(), kErr_None); };
    Create({&m_A});

    Ping();
    EXPECT_THAT(m_Calls.Take(), ElementsAre("b set", "b created", "b end", "b reset", "a ping"));
    EXPECT_FALSE(IsClassRegistered(L"Inner window"));
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

TEST_F(MessageWindow, LetsAHandlerDestroyItsOwnWindow)
{
    // This runs on the window's own thread, which cannot wait for its own end. The thread
    // therefore finishes after the object is gone, and calls neither b nor the end of a.
    m_A.onPing = [&] { m_Window.reset(); };
    Create({&m_A, &m_B});

    Ping();
    ExpectNothingLeft();
    EXPECT_THAT(m_Calls.Take(), ElementsAre("a ping"));
    EXPECT_THAT(m_Log.Take(), IsEmpty());
}

PROCESS_ROLE(ExitsInsideAHandler)
{
    // Static, like the signal, and the client is never deleted: the handler still sleeps inside
    // them when this function returns.
    static CJournal<std::string> calls;
    static const CSignal inside;
    auto* client = new CClient(calls, "a");
    client->onPing = [] {
        inside.Set();
        Sleep(INFINITE);
    };
    // Released so that no destructor waits for the sleeping thread, and the process exits with the
    // handler holding the store's lock.
    CMsgWindow* window = NewWindow({client}).release();
    ASSERT_EQ(window->Create(), kErr_None);
    PostMessageW(window->GetHandle(), kPing, 0, 0);
    ASSERT_TRUE(inside.Wait());
}

TEST(MessageWindowStore, DoesNotKeepAProcessFromExitingWhileAHandlerHoldsItsLock)
{
    EXPECT_EQ(CChildProcess(ExitsInsideAHandler).Wait(), 0u);
}

// Makes a window with the log in the file that its first argument names, and destroys it unless told to "keep" it.
PROCESS_ROLE(OwnerOfAWindowAtExit)
{
    Common::Log::CLogger::Instance().SetFile(CFile(_wfopen(arguments[0].c_str(), L"w")));
    std::unique_ptr<CMsgWindow> window = NewWindow({});
    ASSERT_EQ(window->Create(), kErr_None);
    if (arguments[1] == L"keep")
    {
        // The object is given up without being destroyed, so its window is still in the store when
        // the process exits.
        std::ignore = window.release();
    }
}

TEST(MessageWindowStore, WarnsAtExitOfTheWindowsThatRemain)
{
    for (const bool keep : {false, true})
    {
        const CTemporaryFile file;
        // The log is read after the child has exited, when its closing lines have been written.
        EXPECT_EQ(CChildProcess(OwnerOfAWindowAtExit, {file.Path(), keep ? L"keep" : L"destroy"}).Wait(), 0u);

        // Before the closing lines of the log.
        const std::string log = file.Read();
        const std::size_t warning = log.find("\tWarning: message windows remain in the store\r\n");
        if (keep)
        {
            // A missing warning fails here too: find then returns npos, the largest value, which
            // is less than nothing.
            EXPECT_LT(warning, log.find("Log stopped")) << log;
        }
        else
        {
            EXPECT_EQ(warning, std::string::npos) << log;
        }
    }
}

} // namespace
} // namespace Testing
