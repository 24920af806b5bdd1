#pragma once

#include "tests/support/import_hook.h"
#include "tests/support/recording_clients.h"

#include <gmock/gmock.h>

namespace Testing
{

using Events = std::vector<Event>;

// A settings tree, and a control that is initialised on it and has one client. Nothing may be left of it afterwards.
template <class Control, class Client>
class CControlFixture : public testing::Test
{
protected:
    CControlFixture() { Register(m_Control, m_Client); }

    ~CControlFixture() override
    {
        m_Control.Reset();
        EXPECT_EQ(CanUnloadServer(), S_OK);
    }

    // The callbacks since the last time, once all that was sent has been delivered.
    Events Heard()
    {
        EXPECT_TRUE(m_Tree.WaitUntilDelivered());
        return m_Client.Take();
    }

private:
    static constexpr bool kSimple = std::is_same_v<Control, ICVSimpleControl>;

    ComPtr<Control> Create() const
    {
        if constexpr (kSimple)
        {
            return CreateSimpleControl();
        }
        else
        {
            return CreateControl(m_Tree);
        }
    }

protected:
    const CApartment m_Apartment;
    const CSettingsTree m_Tree = kSimple ? CSettingsTree(L"") : CSettingsTree();
    Client m_Client;
    ComPtr<Control> m_Control = Create();
};

using CBasicControlFixture = CControlFixture<ICVControl, CClient>;
using CSimpleControlFixture = CControlFixture<ICVSimpleControl, CSimpleClient>; // Only for a suite that runs alone.

// The error records that the DLL sends to the debugger while this lives.
class CServerRecords
{
public:
    // Whether that code was recorded under that name since the last time.
    bool Took(int code, const std::wstring& function)
    {
        return std::ranges::any_of(m_Lines.Take(), [&](const std::wstring& line) {
            return line.starts_with(L"Error " + std::to_wstring(code) + L' ') &&
                   line.ends_with(L" in function " + function + L'\n');
        });
    }

private:
    CJournal<std::wstring> m_Lines;
    const CImportHook m_Hook{ServerModule(), IMPORT(OutputDebugStringW),
                             [this](auto, LPCWSTR line) { m_Lines.Add(line); }};
};

} // namespace Testing
