// The fixtures whose failure would let other tests pass unnoticed.

#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/settings_tree.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <thread>

namespace Testing
{
namespace
{

const Arguments kAwkwardArguments = {L"", L"two words", L"a\\\"b\\", L"\u00e9\u4e2d"};

PROCESS_ROLE(ArgumentChecker)
{
    EXPECT_EQ(arguments, kAwkwardArguments);
}

int Recurse(int depth)
{
    return depth < 0 ? 0 : Recurse(depth + 1) + 1;
}

PROCESS_ROLE(StackOverflower)
{
    std::thread(Recurse, 0).join();
}

PROCESS_ROLE(LingeringSender)
{
    CSettingsRoot(arguments[0]).Send({L"StreamAdded", IID_IUnknown, 7});
    CSettingsRoot(arguments[0]).Send({L"GlobalSettingChanged", {}, 6});
    CSignal(arguments[0], L"sent").Set();
    Sleep(INFINITE);
}

TEST(Fixtures, WhatGoesWrongInAChildShowsInItsExitCode)
{
    EXPECT_EQ(CChildProcess(ArgumentChecker, kAwkwardArguments).Wait(), 0u);
    EXPECT_EQ(CChildProcess(ArgumentChecker, {L"this failure is expected"}).Wait(), 1u);
    EXPECT_EQ(CChildProcess(StackOverflower).Wait(), EXCEPTION_STACK_OVERFLOW);
}

TEST(Fixtures, RawEventsCrossProcessesAndLeaveTheTreeAsItWas)
{
    std::optional<CSettingsTree> tree(std::in_place);
    const CSettingsRoot root = *tree;
    const CRawClient client(root.Clients());
    const RawValues before = root.Root().Snapshot();
    const CSignal sent(root.ProductId(), L"sent");
    const CChildProcess sender(LingeringSender, {root.ProductId()});
    ASSERT_TRUE(sent.Wait());

    EXPECT_NE(root.Root().Snapshot(), before);
    EXPECT_THAT(client.TakeEvents(),
                testing::ElementsAre(Event{L"StreamAdded", IID_IUnknown, 7}, Event{L"GlobalSettingChanged", {}, 6}));
    EXPECT_EQ(root.Root().Snapshot(), before);
    tree.reset();
    EXPECT_FALSE(root.Root());
}

TEST(Fixtures, AHookRedirectsCallsButNotItsOwn)
{
    const CSettingsTree tree;
    const CRawKey store = tree.GlobalStore();
    {
        const CImportHook hook(IMPORT(RegSetValueExW), [&](auto original, HKEY key, LPCWSTR, auto... rest) {
            store.SetDword(L"Nested", 1);
            return original(key, L"Redirected", rest...);
        });
        store.SetDword(L"Hooked", 2);
    }
    store.SetDword(L"Afterwards", 3);
    {
        const CImportHook hook(IMPORT(RegQueryValueExW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(store.HasValue(L"Afterwards"));
    }

    using testing::Key;
    EXPECT_THAT(store.Values(), testing::ElementsAre(Key(L"Afterwards"), Key(L"Nested"), Key(L"Redirected")));
}

} // namespace
} // namespace Testing
