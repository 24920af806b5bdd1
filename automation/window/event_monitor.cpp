#include "automation/window/event_monitor.h"

#include "automation/window/msg_window_store.h"
#include "foundation/log.h"
#include "foundation/scope_exit.h"

using MsgWindow::CMsgWindow;

namespace AudioGraphSettings::GlobalProfile
{
namespace
{

// Makes the class name of each window of the process its own.
std::atomic<int> g_NextWindowNumber = 1;

CCriticalSection& GetStoreLock()
{
    return MsgWindow::CMsgWindowStore::Instance().GetLock();
}

} // namespace

CEventMonitor::~CEventMonitor()
{
    while (!m_Listeners->empty())
    {
        Remove(*m_Listeners->begin());
    }
    Stop();
}

EErrorCode CEventMonitor::RegisterClient(AEventMonitorClient* listener)
{
    if (const CScopedLock lock(GetStoreLock()); !m_Listeners->insert(listener).second)
    {
        return REPORT_ERROR(kErr_AlreadyExists);
    }
    CScopeExit remove([&] { Remove(listener); });
    RETURN_IF_ERROR(m_Listeners->size() == 1 ? Start() : kErr_None);
    remove.Dismiss();
    return kErr_None;
}

EErrorCode CEventMonitor::UnregisterClient(AEventMonitorClient* listener)
{
    if (!Remove(listener))
    {
        return REPORT_ERROR(kErr_NotFound);
    }
    if (m_Listeners->empty())
    {
        Stop();
    }
    return kErr_None;
}

bool CEventMonitor::Remove(AEventMonitorClient* listener)
{
    const CScopedLock lock(GetStoreLock());
    return m_Listeners->erase(listener) > 0;
}

EErrorCode CEventMonitor::Start()
{
    if (m_MessageWindow)
    {
        Common::Log::Debug(L"CEventMonitor::Start the monitor is already started");
        return REPORT_ERROR(kErr_AlreadyExists);
    }

    // A start that fails gives its number back, unless another has taken the next one meanwhile.
    const int number = g_NextWindowNumber++;
    CScopeExit giveBack([number] {
        int next = number + 1;
        g_NextWindowNumber.compare_exchange_strong(next, number);
    });

    auto window = std::make_unique<CMsgWindow>(
        L"AudioGraphSettings::GlobalProfile::CEventMonitor::MsgWindow_CorvaneFXB_" + std::to_wstring(number),
        std::vector<CMsgWindowClient*>(), CMsgWindow::EKind::TopLevel, nullptr);
    RETURN_IF_ERROR(window->Create());

    // So that a sender of lower integrity reaches us too.
    ChangeWindowMessageFilterEx(window->GetHandle(), m_MessageId, MSGFLT_ALLOW, nullptr);
    RETURN_IF_ERROR(window->RegisterClient(this));

    m_MessageWindow = std::move(window);
    giveBack.Dismiss();
    return kErr_None;
}

void CEventMonitor::Stop()
{
    if (!m_MessageWindow)
    {
        Common::Log::Debug(L"CEventMonitor::Stop cannot stop a non started monitor");
        return;
    }
    ChangeWindowMessageFilterEx(m_MessageWindow->GetHandle(), m_MessageId, MSGFLT_DISALLOW, nullptr);
    std::ignore = m_MessageWindow->UnregisterClient(this);
    m_MessageWindow.reset();
}

bool CEventMonitor::HandleMessage(UINT message, WPARAM, LPARAM, LRESULT*)
{
    if (message == m_MessageId && m_MessageId != 0)
    {
        FireSelectionChanged();
    }
    return false;
}

void CEventMonitor::FireSelectionChanged()
{
    // A listener may remove another, or destroy this object.
    const std::shared_ptr<Listeners> registered = m_Listeners;
    for (AEventMonitorClient* listener : Listeners(*registered))
    {
        if (registered->contains(listener))
        {
            listener->SelectionChanged();
        }
    }
}

} // namespace AudioGraphSettings::GlobalProfile
