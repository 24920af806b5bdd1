#include "automation/window/msg_window_store.h"

#include "foundation/log.h"
#include "foundation/no_destructor.h"

#include <cstdlib>

namespace Log = Common::Log;

namespace MsgWindow
{

CMsgWindowStore::CClientCall::CClientCall(CMsgWindowStore& store) : m_Store(store)
{
    m_Store.BeginClientCall();
}

CMsgWindowStore::CClientCall::~CClientCall()
{
    m_Store.EndClientCall();
}

CMsgWindowStore::CLoan::CLoan(CMsgWindowStore& store)
    : m_Store(store), m_Calls(store.m_CallingThread == GetCurrentThreadId() ? store.m_ClientCalls : 0)
{
    for (int call = 0; call < m_Calls; ++call)
    {
        m_Store.EndClientCall();
    }
}

CMsgWindowStore::CLoan::~CLoan()
{
    for (int call = 0; call < m_Calls; ++call)
    {
        m_Store.BeginClientCall();
    }
}

CMsgWindowStore& CMsgWindowStore::Instance()
{
    static CNoDestructor<CMsgWindowStore> instance;
    [[maybe_unused]] static const int warnsAtExit = std::atexit([] { instance->WarnOfRemainingWindows(); });
    return *instance;
}

EErrorCode CMsgWindowStore::Register(HWND window, CMsgWindow::Shared* object)
{
    const CScopedLock lock(m_Lock);
    RETURN_IF_ERROR(Common::Error::ContainExceptions(THIS_FUNCTION, [&] { m_Windows[window] = object; }));
    Log::Write(kLog_Info, Log::kTag, L"MsgWindow [0x%p]: Registered window 0x%X", object, window);
    return kErr_None;
}

CMsgWindow::Shared* CMsgWindowStore::Unregister(HWND window)
{
    const CScopedLock lock(m_Lock);
    CMsgWindow::Shared* object = Find(window);
    m_Windows.erase(window);
    Log::Write(kLog_Info, Log::kTag, L"MsgWindow [0x%p]: Destroyed window 0x%X", object, window);
    return object;
}

void CMsgWindowStore::UnregisterAll(const CMsgWindow::Shared* object)
{
    const CScopedLock lock(m_Lock);
    std::erase_if(m_Windows, [&](const auto& entry) { return entry.second == object; });
}

CMsgWindow::Shared* CMsgWindowStore::Find(HWND window)
{
    const CScopedLock lock(m_Lock);
    const auto entry = m_Windows.find(window);
    return entry != m_Windows.end() ? entry->second : nullptr;
}

bool CMsgWindowStore::WaitForWindowThread(HANDLE handle, DWORD timeoutMs)
{
    const CLoan loan(*this);
    return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
}

void CMsgWindowStore::BeginClientCall()
{
    m_Lock.Lock();
    ++m_ClientCalls;
    m_CallingThread = GetCurrentThreadId();
}

void CMsgWindowStore::EndClientCall()
{
    if (--m_ClientCalls == 0)
    {
        m_CallingThread = 0;
    }
    m_Lock.Unlock();
}

// The system has ended the other threads by now, and one may have died with the lock.
void CMsgWindowStore::WarnOfRemainingWindows()
{
    if (!m_Windows.empty())
    {
        Log::Write(kLog_Warning, Log::kTag, L"Warning: message windows remain in the store");
    }
}

} // namespace MsgWindow
