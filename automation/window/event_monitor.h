#pragma once

#include "automation/window/event.h"
#include "automation/window/msg_window.h"

#include <memory>
#include <set>

namespace AudioGraphSettings::GlobalProfile
{

class AEventMonitorClient
{
public:
    // On the window's thread, with the lock of the message-window store held. It may destroy the monitor.
    virtual void SelectionChanged() = 0;

protected:
    ~AEventMonitorClient() = default;
};

// Receives what Event::Set sends in any process. It has a window, and with it a thread, while it has listeners.
// The callers of one monitor take turns.
class CEventMonitor final : public MsgWindow::CMsgWindowClient
{
public:
    CEventMonitor() = default;
    ~CEventMonitor() override;

    // On failure the listener is not registered.
    EErrorCode RegisterClient(AEventMonitorClient* listener);

    // Waits for a call on another thread, so the listener is never called afterwards.
    EErrorCode UnregisterClient(AEventMonitorClient* listener);

    EErrorCode Start();
    void Stop();

    // Lets every message go on, its own too.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    using Listeners = std::set<AEventMonitorClient*>;

    void FireSelectionChanged();
    bool Remove(AEventMonitorClient* listener);

    const UINT m_MessageId = RegisterSelectionMessage();
    const std::shared_ptr<Listeners> m_Listeners = std::make_shared<Listeners>(); // Changed under the store's lock.
    std::unique_ptr<MsgWindow::CMsgWindow> m_MessageWindow;
};

} // namespace AudioGraphSettings::GlobalProfile
