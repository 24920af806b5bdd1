#pragma once

#include <windows.h>

namespace MsgWindow
{

// Receives the messages of a CMsgWindow. Every call comes with the store's lock held.
class CMsgWindowClient
{
public:
    virtual ~CMsgWindowClient() = default;

    virtual void SetWindow(HWND window, HANDLE thread)
    {
        m_Window = window;
        m_Thread = thread;
    }

    virtual void ResetWindow()
    {
        m_Window = nullptr;
        m_Thread = nullptr;
    }

    // On the window's thread. The first reaches only the clients that were there before the window.
    virtual void OnWindowCreated() {}
    virtual void OnMessageLoopEnd() {}

    // On the window's thread. True keeps the message from the later clients, and makes the result the window's answer.
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;

protected:
    HWND m_Window = nullptr;
    HANDLE m_Thread = nullptr;
};

} // namespace MsgWindow
