/*
 * Counts a module's registry calls by hooking its imports, and uses that to measure the common
 * work of a control. Hook puts one counting wrapper before the imported functions, which still
 * run. CountWorkCalls first fills a settings tree, then measures one operation at a time, and last
 * the idle time, once the events have been delivered.
 */
#include "tests/support/registry_calls.h"

#include "tests/support/com_client.h"
#include "tests/support/native_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace Testing
{

// Hooks those of the given functions that the module imports and skips the others. The check at
// the end fails the test if the module imports a registry function that is not in the list, so
// that no call goes uncounted unnoticed.
template <class... Imports>
void CRegistryCalls::Hook(HMODULE module, Imports... imports)
{
    const std::vector<std::string> imported = ImportsOf(module);
    const auto isImported = [&](const char* name) { return std::ranges::count(imported, name) > 0; };
    // The wrapper is generic, so one serves functions of different signatures. It writes to the
    // counters through this. They are declared before m_Hooks, so they outlive the hooks.
    const auto count = [this](auto original, auto... arguments) {
        ++m_OnAnyThread;
        if (GetCurrentThreadId() == m_Thread)
        {
            ++m_OnThisThread;
        }
        return original(arguments...);
    };
    ((isImported(imports.name) ? void(m_Hooks.emplace_back(module, imports, count)) : void()), ...);

    const std::set<std::string> known = {imports.name...};
    for (const std::string& name : imported)
    {
        EXPECT_TRUE(!IsRegistryCall(name) || known.contains(name)) << name << " is not counted";
    }
}

CRegistryCalls::CRegistryCalls(HMODULE module)
{
    Hook(module, IMPORT(RegCloseKey), IMPORT(RegCopyTreeW), IMPORT(RegCreateKeyExW), IMPORT(RegCreateKeyW),
         IMPORT(RegDeleteKeyExW), IMPORT(RegDeleteKeyW), IMPORT(RegDeleteTreeW), IMPORT(RegDeleteValueW),
         IMPORT(RegEnumKeyExW), IMPORT(RegEnumKeyW), IMPORT(RegEnumValueW), IMPORT(RegGetValueW),
         IMPORT(RegNotifyChangeKeyValue), IMPORT(RegOpenKeyExW), IMPORT(RegQueryInfoKeyW), IMPORT(RegQueryValueExW),
         IMPORT(RegSetValueExW), IMPORT(NtDeleteKey));
}

WorkCalls CountWorkCalls(std::chrono::milliseconds idle)
{
    const CSettingsTree tree;
    for (DWORD number = 1; number <= 8; ++number)
    {
        const CRawKey stream = tree.AddStream(number, L"Default");
        stream.SetBytes(L"ModifiedRender", Bytes(36));
        stream.SetBytes(L"ModifiedRenderExtended", Bytes(64));
    }
    for (int number = 0; number < 20; ++number)
    {
        tree.AddEqPreset(L"Preset " + std::to_wstring(number), {});
    }
    // Starts at 1, because the tree already has a default profile and a default application: 99
    // more make 100.
    for (int number = 1; number < 100; ++number)
    {
        tree.AddApplication(std::to_wstring(number) + L".exe", tree.DefaultProfile());
        tree.AddProfile(std::to_wstring(number));
    }
    const CRawClient listener(tree.Clients()); // What a process that listens adds to each change.

    // The hooks live only for the one piece of work, so the counters start at zero each time and
    // two sets never overlap.
    const auto count = [](const std::function<void()>& work) {
        const CRegistryCalls calls(ServerModule());
        work();
        return calls.OnThisThread();
    };
    WorkCalls calls = {};
    const ComPtr<ICVControl> control = CreateControl();
    calls.initialize = count([&] { EXPECT_EQ(control->Initialize(CBstr(tree.ProductId())), S_OK); });

    const ComPtr<ICVSetting> setting = OpenSetting(Get(control, &ICVControl::OpenDefaultProfile), kSet_EQ31HzGainDB);
    EXPECT_EQ(setting->SetFloatSetting(1), S_OK); // The first change lists the listeners.
    calls.changedWrite = count([&] { EXPECT_EQ(setting->SetFloatSetting(2), S_OK); });
    calls.unchangedWrite = count([&] { EXPECT_EQ(setting->SetFloatSetting(2), S_OK); });
    float value = 0;
    calls.read = count([&] { EXPECT_EQ(setting->GetFloatSetting(&value), S_OK); });

    // The changes to 1 and 2 send an event each, the repeated 2 none. Taking them is also needed
    // for the wait below, which ends only when no client has an event left.
    EXPECT_EQ(listener.TakeEvents().size(), 2u);
    EXPECT_TRUE(tree.WaitUntilDelivered());
    const CRegistryCalls idleCalls(ServerModule());
    Sleep(static_cast<DWORD>(idle.count()));
    // Work in the background would run on other threads, so here all of them count.
    calls.idle = idleCalls.OnAnyThread();
    return calls;
}

} // namespace Testing
