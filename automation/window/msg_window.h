#pragma once

#include "automation/window/msg_window_client.h"
#include "foundation/thread.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace MsgWindow
{

// A hidden window on a thread of its own, which hands its messages to its clients. Only its owner ends it: it ignores
// WM_CLOSE, WM_QUIT and WM_DESTROY from anyone else.
// From inside HandleMessage, a client may register, unregister, and make or destroy any window, even this one.
class CMsgWindow
{
public:
    enum class EKind
    {
        MessageOnly,
        TopLevel, // Receives broadcasts.
    };

    // All that the thread uses. It shares this, since it can outlive the object.
    struct Shared;

    // The clients stay the caller's. Those given here cannot be unregistered.
    CMsgWindow(std::wstring className, const std::vector<CMsgWindowClient*>& clients, EKind kind, HINSTANCE module);

    // Ends the thread. No client is called afterwards, even if the thread had to be abandoned.
    ~CMsgWindow();

    // Returns once the window exists, or has failed.
    EErrorCode Create();

    // Null unless the window exists.
    HWND GetHandle() const;

    // Any thread may call these. They wait for the handler that is running, of whichever window.
    EErrorCode RegisterClient(CMsgWindowClient* client);
    EErrorCode UnregisterClient(CMsgWindowClient* client);

    // The thread's exit code. A thread that has not ended after two seconds is left to end by itself, and gives
    // kErr_Timeout: ending it by force would leave the store's lock taken for good.
    DWORD WaitAndReleaseThread();

private:
    static DWORD MessageLoop(Shared& shared);
    static EErrorCode CreateWindowInstance(Shared& shared);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const std::shared_ptr<Shared> m_Shared;
    CThread m_Thread;
};

} // namespace MsgWindow
