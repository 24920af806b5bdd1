#include "automation/window/msg_window.h"

#include "automation/window/msg_window_store.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"

#include <algorithm>

namespace MsgWindow
{
namespace
{

constexpr DWORD kLongestStopMs = 2000;

CMsgWindowStore& Store()
{
    return CMsgWindowStore::Instance();
}

} // namespace

struct CMsgWindow::Shared
{
    struct Client
    {
        CMsgWindowClient* client;
        bool registeredDynamically;
    };
    using ClientList = std::vector<Client>;

    ~Shared()
    {
        if (classAtom)
        {
            UnregisterClassW(MAKEINTATOM(classAtom), module);
        }
    }

    // The one way that the window leaves the store: any process can send or post WM_DESTROY.
    void Destroy()
    {
        if (const HWND destroyed = window.exchange(nullptr))
        {
            DestroyWindow(destroyed);
            Store().Unregister(destroyed);
        }
    }

    ClientList::iterator Find(const CMsgWindowClient* client)
    {
        return std::ranges::find(clients, client, &Client::client);
    }

    // Goes on until a visit returns true. A client that an earlier visit unregistered is passed over.
    template <class Visit>
    bool AnyClient(Visit&& visit)
    {
        const CMsgWindowStore::CClientCall call(Store());
        return std::ranges::any_of(ClientList(clients), [&](const Client& entry) {
            return !abandoned && Find(entry.client) != clients.end() && visit(*entry.client);
        });
    }

    template <class... Arguments>
    void TellClients(void (CMsgWindowClient::*tell)(Arguments...), Arguments... arguments)
    {
        AnyClient([&](CMsgWindowClient& client) {
            (client.*tell)(arguments...);
            return false;
        });
    }

    // Fixed while the thread runs.
    std::wstring className;
    EKind kind = EKind::MessageOnly;
    HINSTANCE module = nullptr;
    ATOM classAtom = 0;
    CHandle settled;                 // Signalled once the window exists, or has failed.
    const CThread* thread = nullptr; // The owner's, which waits for as long as this is used.

    ClientList clients; // Guarded by the store's lock.
    std::atomic<HWND> window = nullptr;
    std::atomic<bool> stopRequested = false;
    std::atomic<bool> abandoned = false; // The owner has stopped waiting for the thread: its clients may be gone.
};

CMsgWindow::CMsgWindow(std::wstring className, const std::vector<CMsgWindowClient*>& clients, EKind kind,
                       HINSTANCE module)
    : m_Shared(std::make_shared<Shared>())
{
    m_Shared->className = std::move(className);
    m_Shared->kind = kind;
    m_Shared->module = module;
    m_Shared->thread = &m_Thread;
    for (CMsgWindowClient* client : clients)
    {
        m_Shared->clients.push_back({client, false});
    }
}

CMsgWindow::~CMsgWindow()
{
    m_Shared->stopRequested = true;
    if (const HWND window = GetHandle())
    {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    WaitAndReleaseThread();
}

HWND CMsgWindow::GetHandle() const
{
    return m_Shared->window;
}

EErrorCode CMsgWindow::Create()
{
    if (GetHandle() || m_Shared->abandoned)
    {
        return REPORT_ERROR(kErr_InvalidOperation, L"Window already created");
    }
    if (!m_Shared->classAtom)
    {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = m_Shared->module;
        windowClass.lpszClassName = m_Shared->className.c_str();
        m_Shared->classAtom = RegisterClassExW(&windowClass);
        if (!m_Shared->classAtom)
        {
            return REPORT_SYSTEM_ERROR(GetLastError(), "RegisterClassExW");
        }
    }

    m_Thread.Join();
    RETURN_IF_ERROR(MakeEvent(THIS_FUNCTION, EEventReset::Manual, m_Shared->settled));
    RETURN_IF_ERROR(m_Thread.Start(THIS_FUNCTION, [shared = m_Shared] { return MessageLoop(*shared); }));
    Store().WaitForWindowThread(m_Shared->settled.Get(), INFINITE);

    const DWORD exitCode = GetHandle() ? 0 : WaitAndReleaseThread();
    return exitCode == 0 ? kErr_None : REPORT_SYSTEM_ERROR(exitCode, nullptr);
}

DWORD CMsgWindow::WaitAndReleaseThread()
{
    const bool onOwnThread = m_Thread.IsCurrent();
    const CHandle thread = m_Thread.Detach();
    if (!thread)
    {
        return 0;
    }
    if (onOwnThread || !Store().WaitForWindowThread(thread.Get(), kLongestStopMs))
    {
        m_Shared->abandoned = true;
        return onOwnThread ? kErr_None : REPORT_ERROR(kErr_Timeout);
    }

    DWORD exitCode = 0;
    if (!GetExitCodeThread(thread.Get(), &exitCode))
    {
        return REPORT_SYSTEM_ERROR(GetLastError(), "GetExitCodeThread");
    }
    return exitCode;
}

EErrorCode CMsgWindow::RegisterClient(CMsgWindowClient* client)
{
    const CScopedLock lock(Store().GetLock());
    if (m_Shared->Find(client) != m_Shared->clients.end())
    {
        return REPORT_ERROR(kErr_AlreadyExists);
    }
    RETURN_IF_ERROR(Common::Error::ContainExceptions(THIS_FUNCTION, [&] {
        m_Shared->clients.push_back({client, true});
    }));
    if (const HWND window = GetHandle())
    {
        client->SetWindow(window, m_Thread.GetHandle());
    }
    return kErr_None;
}

EErrorCode CMsgWindow::UnregisterClient(CMsgWindowClient* client)
{
    const CScopedLock lock(Store().GetLock());
    const auto entry = m_Shared->Find(client);
    if (entry == m_Shared->clients.end())
    {
        return REPORT_ERROR(kErr_NotFound);
    }
    if (!entry->registeredDynamically)
    {
        return REPORT_ERROR(kErr_InvalidOperation, L"This client was not registered dynamically");
    }
    m_Shared->clients.erase(entry);
    client->ResetWindow();
    return kErr_None;
}

EErrorCode CMsgWindow::CreateWindowInstance(Shared& shared)
{
    const CScopeExit settle([&] { SetEvent(shared.settled.Get()); });
    const CMsgWindowStore::CClientCall call(Store());
    const HWND window =
        CreateWindowExW(0, shared.className.c_str(), L"Message window", 0, 0, 0, GetSystemMetrics(SM_CXFULLSCREEN),
                        GetSystemMetrics(SM_CYFULLSCREEN), shared.kind == EKind::TopLevel ? nullptr : HWND_MESSAGE,
                        nullptr, shared.module, &shared);
    if (!window)
    {
        const DWORD error = GetLastError();
        // The window may have had its WM_CREATE, and been registered, before it failed: Wine fails a top-level
        // window so when it has no display driver.
        Store().UnregisterAll(&shared);
        return REPORT_SYSTEM_ERROR(error, "CreateWindowExW");
    }

    shared.window = window;
    CScopeExit destroy([&] { shared.Destroy(); });
    shared.TellClients(&CMsgWindowClient::SetWindow, window, shared.thread->GetHandle());
    shared.TellClients(&CMsgWindowClient::OnWindowCreated);
    destroy.Dismiss();
    return kErr_None;
}

DWORD CMsgWindow::MessageLoop(Shared& shared)
{
    RETURN_IF_ERROR(CreateWindowInstance(shared));
    const HWND window = shared.window;
    const CScopeExit destroy([&] { shared.Destroy(); });
    Common::Log::Write(kLog_Info, Common::Log::kTag, L"MsgWindow [0x%p]: Starting message loop", &shared);

    // The flag is read before the wait too: a handler that runs a loop of its own may have taken our WM_CLOSE. A
    // WM_QUIT does not end the loop, since any process can post one to the window or its thread.
    MSG message = {};
    while (!shared.stopRequested && GetMessageW(&message, window, 0, 0) != -1 && !shared.stopRequested)
    {
        if (message.message != WM_QUIT)
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    const CMsgWindowStore::CClientCall call(Store());
    shared.TellClients(&CMsgWindowClient::OnMessageLoopEnd);
    shared.TellClients(&CMsgWindowClient::ResetWindow);
    return shared.stopRequested ? 0 : static_cast<DWORD>(message.wParam);
}

LRESULT CMsgWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCCREATE:
        return TRUE;
    case WM_CREATE: {
        // Any other process can send this too, with any number for a pointer.
        const auto* creation = reinterpret_cast<CREATESTRUCTW*>(lParam);
        const bool registered =
            InSendMessage() || Store().Register(window, static_cast<Shared*>(creation->lpCreateParams)) == kErr_None;
        return registered ? 0 : -1;
    }
    case WM_DESTROY: // Whoever sent it, Destroy takes the window out of the store.
    case WM_GETMINMAXINFO:
    case WM_NCDESTROY:
    case WM_CLOSE: // The default would destroy the window. Our own only wakes the loop.
        return 0;
    case WM_NCCALCSIZE:
    case WM_QUIT:
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        break;
    }

    LRESULT result = 0;
    bool handled = false;
    if (Shared* shared = Store().Find(window))
    {
        std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [&] {
            handled = shared->AnyClient(
                [&](CMsgWindowClient& client) { return client.HandleMessage(message, wParam, lParam, &result); });
        });
    }
    else
    {
        Common::Log::Write(kLog_Info, Common::Log::kTag, L"MsgWindow: Could not handle message 0x%X (%d, 0x%X)",
                           message, wParam, lParam);
    }
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

} // namespace MsgWindow
