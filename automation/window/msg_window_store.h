#pragma once

#include "automation/window/msg_window.h"
#include "foundation/critical_section.h"

#include <atomic>
#include <map>

namespace MsgWindow
{

// The message windows of the process, by their handles. Any thread may call it.
//
// Its one lock also guards the client list of every window, and is held throughout every call of a client: no two
// handlers of the process ever run at the same time.
class CMsgWindowStore
{
public:
    // Holds the lock while a window's thread is in the hands of its clients.
    class [[nodiscard]] CClientCall
    {
    public:
        explicit CClientCall(CMsgWindowStore& store);
        ~CClientCall();
        CClientCall(const CClientCall&) = delete;
        CClientCall& operator=(const CClientCall&) = delete;

    private:
        CMsgWindowStore& m_Store;
    };

    // Lets go of the lock while it lives, if this thread is inside a handler. For a wait on a thread that may need it.
    class [[nodiscard]] CLoan
    {
    public:
        explicit CLoan(CMsgWindowStore& store = Instance());
        ~CLoan();
        CLoan(const CLoan&) = delete;
        CLoan& operator=(const CLoan&) = delete;

    private:
        CMsgWindowStore& m_Store;
        const int m_Calls;
    };

    // Outlives every static object. Windows that are left at exit are logged.
    static CMsgWindowStore& Instance();

    EErrorCode Register(HWND window, CMsgWindow::Shared* object);

    // Both give null for a window that is not registered.
    CMsgWindow::Shared* Unregister(HWND window);
    CMsgWindow::Shared* Find(HWND window);

    // Takes out every window that is registered for the object.
    void UnregisterAll(const CMsgWindow::Shared* object);

    CCriticalSection& GetLock() { return m_Lock; }

    // Waits for a window's thread to start or to end, and tells whether the handle was signalled. That thread needs
    // the lock for both, so a client that makes or destroys a window from inside a handler lends it out meanwhile.
    bool WaitForWindowThread(HANDLE handle, DWORD timeoutMs);

private:
    void BeginClientCall();
    void EndClientCall();
    void WarnOfRemainingWindows();

    CCriticalSection m_Lock;
    std::map<HWND, CMsgWindow::Shared*> m_Windows;
    int m_ClientCalls = 0;                  // How often the lock is held for a CClientCall,
    std::atomic<DWORD> m_CallingThread = 0; // and by which thread.
};

} // namespace MsgWindow
