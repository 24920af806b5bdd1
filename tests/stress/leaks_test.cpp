// A host lives for months, and makes and releases controls as it pleases, on threads that come and go.

#include "foundation/thread.h"
#include "persistence/scopes/stream_settings.h"
#include "tests/stress/furnished_tree.h"
#include "tests/stress/process_resources.h"
#include "tests/support/import_hook.h"
#include "tests/support/recording_clients.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

namespace Testing
{
namespace
{

// Makes every sort of object, and leaves the tree as it was.
void UseAControl(const CFurnishedTree& tree)
{
    CClient client;
    const ComPtr<ICVControl> control = CreateControl(tree);
    Register(control, client);

    const ComPtr<ICVProfile> copy = Get(control, &ICVControl::DuplicateProfile, kMusic);
    EXPECT_EQ(OpenSetting(copy, kSet_CompressorLevel)->SetFloatSetting(1), S_OK);
    EXPECT_EQ(Get(copy, &ICVProfile::GetEqPresetName, 0), L"Rock");
    EXPECT_EQ(control->RemoveProfile(copy.Get()), S_OK);

    const ComPtr<ICVApplication> player = Get(control, &ICVControl::OpenApplication, CBstr(L"player.exe"));
    EXPECT_EQ(OpenSetting(player, kSet_RenderVolumeSupportDB)->SetFloatSetting(-6), S_OK);
    EXPECT_EQ(Get(OpenSetting(control, kSet_RenderManualDeviceId), &ICVSetting::GetStringSetting), L"Speakers");
    const ComPtr<ICVStore> preset = Get(control, &ICVControl::OpenEqPresetStore, CBstr(L"Rock"));
    EXPECT_TRUE(Get(preset, &IDispatch::GetTypeInfo, 0u, LOCALE_USER_DEFAULT));

    tree.AddStream(3, L"player.exe");
    tree.Send({L"StreamAdded", kPlayer, 3});
    tree.Send({L"ApplicationAdded", kPlayer});
    EXPECT_TRUE(tree.WaitUntilDelivered());
    EXPECT_EQ(Get(player, &ICVApplication::GetStreamCount), 2);
    tree.Key(L"Streams").DeleteTree(L"3");
    EXPECT_TRUE(CreateSimpleControl());

    // The C++ runtime inside the DLL sets up its state for a thread when that first meets an exception.
    const CImportHook noMemory(ServerModule(), IMPORT(malloc), [failed = false](auto original, size_t size) mutable {
        return std::exchange(failed, true) ? original(size) : nullptr;
    });
    EXPECT_EQ(control->OpenStore(ComPtr<ICVStore>().GetAddressOf()), E_OUTOFMEMORY);
}

void ImportAndExport(const CFurnishedTree& tree)
{
    const ComPtr<ICVControl> control = CreateControl(tree);
    const ComPtr<ICVStore> store = Get(Get(control, &ICVControl::OpenProfile, kMusic), &ICVProfile::OpenStore);
    const CTemporaryFile file;
    EXPECT_EQ(store->ExportToFile(CBstr(file.Path())), S_OK);
    EXPECT_EQ(store->ImportFromFile(CBstr(file.Path())), S_OK);
}

void OwnAStream(const CFurnishedTree& tree)
{
    AudioGraphSettings::Registry::CStreamSettings owner(tree.ProductId());
    EXPECT_EQ(owner.Create(1, kSetD_Render, L"player.exe"), kErr_None);
    owner.Destroy();
}

struct Use
{
    const char* name;
    void (*run)(const CFurnishedTree&);
    int rounds;
};

void PrintTo(const Use& use, std::ostream* stream)
{
    *stream << use.name;
}

using Leaks = testing::TestWithParam<Use>;

TEST_P(Leaks, HandlesThreadsAndHeapComeBack)
{
    const CApartment apartment;
    const CFurnishedTree tree;
    // Not a std::thread: when its start meets its join, the lock of the test program's thread library makes an event,
    // once, and keeps it.
    const auto run = [&] {
        GetParam().run(tree);
        return DWORD{0};
    };
    const auto repeat = [&](int rounds) {
        for (int round = 0; round < rounds && !HasFailure(); ++round)
        {
            CThread thread;
            EXPECT_EQ(thread.Start("Round", run), kErr_None);
            thread.Join();
        }
    };

    repeat(3); // The system and the DLL set some things up once.
    const auto count = [] { return std::tuple(CountHandles(), CountThreads(), CountHeapBytes()); };
    const auto before = count();
    repeat(GetParam().rounds);

    EXPECT_EQ(count(), before);
    EXPECT_THAT(tree.Clients().SubKeys(), testing::IsEmpty());
    EXPECT_EQ(CanUnloadServer(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(, Leaks,
                         testing::Values(Use{"Control", UseAControl, 200}, Use{"Files", ImportAndExport, 10},
                                         Use{"Stream", OwnAStream, 10}),
                         testing::PrintToStringParamName());

} // namespace
} // namespace Testing
