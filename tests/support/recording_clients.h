#pragma once

#include "tests/support/com_client.h"
#include "tests/support/journal.h"

#include <atomic>
#include <functional>

namespace Testing
{

// A notification client that notes each callback as an Event with the method's name, once its action has run. It is
// not on the heap, and the test holds its first reference: declare it before the control that calls it.
template <class Interface>
class CRecordingClient : public Interface, public CJournal<Event>
{
public:
    using Action = std::function<void(const Event&)>;

    explicit CRecordingClient(Action action = {}) : m_Action(std::move(action)) {}

    // A control that was released inside a callback has not waited for that callback.
    virtual ~CRecordingClient()
    {
        EXPECT_TRUE(WaitUntil([&] { return m_References <= 1; })) << "A reference on the client has leaked.";
    }

    IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        const bool known =
            iid == __uuidof(IUnknown) || iid == __uuidof(Interface) ||
            (iid == __uuidof(ICVNotificationClient) && std::is_base_of_v<ICVNotificationClient, Interface>);
        *object = known ? static_cast<Interface*>(this) : nullptr;
        m_References += known;
        return known ? S_OK : E_NOINTERFACE;
    }

    IFACEMETHODIMP_(ULONG) AddRef() override { return ++m_References; }
    IFACEMETHODIMP_(ULONG) Release() override { return --m_References; }
    ULONG References() const { return m_References; }

    // The callbacks that both kinds of client have.
    IFACEMETHODIMP GlobalSettingChanged(EAudioGraphSetting setting) override
    {
        return Note(L"GlobalSettingChanged", {}, setting);
    }
    IFACEMETHODIMP ProfileAdded(GUID id) override { return Note(L"ProfileAdded", id); }
    IFACEMETHODIMP ProfileRemoved(GUID id) override { return Note(L"ProfileRemoved", id); }
    IFACEMETHODIMP ProfileChanged(GUID id) override { return Note(L"ProfileChanged", id); }
    IFACEMETHODIMP ProfileSettingChanged(GUID id, EAudioGraphSetting setting) override
    {
        return Note(L"ProfileSettingChanged", id, setting);
    }

protected:
    // It answers a failure, which must never keep a control from calling the next client.
    HRESULT Note(const wchar_t* callback, const GUID& id = {}, DWORD number = 0)
    {
        const Event event = {callback, id, number};
        if (m_Action)
        {
            m_Action(event);
        }
        Add(event);
        return E_FAIL;
    }

private:
    const Action m_Action;
    std::atomic<ULONG> m_References = 1;
};

// A client of the basic control. It does not hear the broadcast, so tests that run beside it cannot disturb it.
template <class Interface = ICVNotificationClient>
class CBasicClient : public CRecordingClient<Interface>
{
public:
    using CRecordingClient<Interface>::CRecordingClient;

    IFACEMETHODIMP GlobalStreamListChanged() override { return this->Note(L"GlobalStreamListChanged"); }
    IFACEMETHODIMP ApplicationAdded(GUID id) override { return this->Note(L"ApplicationAdded", id); }
    IFACEMETHODIMP ApplicationRemoved(GUID id) override { return this->Note(L"ApplicationRemoved", id); }
    IFACEMETHODIMP ApplicationChanged(GUID id) override { return this->Note(L"ApplicationChanged", id); }
    IFACEMETHODIMP ApplicationSettingChanged(GUID id, EAudioGraphSetting setting) override
    {
        return this->Note(L"ApplicationSettingChanged", id, setting);
    }
    IFACEMETHODIMP ApplicationStreamListChanged(GUID id) override
    {
        return this->Note(L"ApplicationStreamListChanged", id);
    }
};

using CClient = CBasicClient<>;

// Also hears the broadcast, whichever product it is about.
class CClient2 : public CBasicClient<ICVNotificationClient2>
{
public:
    using CBasicClient::CBasicClient;

    IFACEMETHODIMP GlobalProfileSelectionChanged(GUID id) override
    {
        return Note(L"GlobalProfileSelectionChanged", id);
    }
};

class CSimpleClient : public CRecordingClient<ICVSimpleNotificationClient>
{
public:
    using CRecordingClient::CRecordingClient;

    IFACEMETHODIMP CurrentProfileChanged(GUID id) override { return Note(L"CurrentProfileChanged", id); }
};

template <class Control>
using ClientOf =
    std::conditional_t<std::is_same_v<Control, ICVControl>, ICVNotificationClient, ICVSimpleNotificationClient>;

template <class Control>
void Register(const ComPtr<Control>& control, ClientOf<Control>& client)
{
    ClientOf<Control>* pointer = &client;
    EXPECT_EQ(control->RegisterNotificationClient(&pointer), S_OK);
}

template <class Control>
void Unregister(const ComPtr<Control>& control, ClientOf<Control>& client)
{
    ClientOf<Control>* pointer = &client;
    EXPECT_EQ(control->UnregisterNotificationClient(&pointer), S_OK);
}

} // namespace Testing
