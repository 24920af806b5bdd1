// Each change that a store passes on to the streams holds the product's mutex from the store to the last stream, so
// that no writer in another process comes between. Like the marks' mutex, it is never worth hanging the host for.

#include "tests/automation/loaded_product.h"
#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/journal.h"
#include "tests/support/signal.h"
#include "tests/support/temporary_file.h"

#include <winternl.h>

#include <cwctype>
#include <functional>
#include <memory>

namespace Testing
{
namespace
{

using testing::Each;

constexpr wchar_t kBand[] = L"kSet_EQ1kHzGainDB";

// The library also waits on events, without a time or with one that runs out by design.
bool IsMutex(HANDLE handle)
{
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) std::byte buffer[512] = {};
    const auto* type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(buffer);
    return NT_SUCCESS(NtQueryObject(handle, ObjectTypeInformation, buffer, sizeof(buffer), nullptr)) &&
           std::wstring_view(type->TypeName.Buffer, type->TypeName.Length / sizeof(wchar_t)) == L"Mutant";
}

// Takes the mutex that the library has made, by the name that peers know, and keeps it.
PROCESS_ROLE(StoreWriteMutexHolder)
{
    std::wstring product = arguments[0];
    std::ranges::transform(product, product.begin(), std::towupper);
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, (L"Global\\CorvaneFXB.Writes." + product).c_str());
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    CSignal(arguments[0], L"held").Set();
    Sleep(INFINITE);
}

class StoreWrites : public ThreeStreams
{
protected:
    StoreWrites()
    {
        m_Tree.Profile(m_Music).Open(L"ResetStore").SetFloat(kBand, -2);
        m_Tree.AddEqPreset(L"Flat", {});
    }

    AudioGraphSettings::CApplicationManager& Choice() const { return *m_State->applications; }

    // The waits of the library for a mutex that ran out while the change was made.
    //
    // Nothing here calls on GoogleTest while the hook is in place: its first trace or failure on a thread starts a
    // thread of its own, which waits in WaitForSingleObject until that thread ends, and so would never leave the hook.
    std::vector<DWORD> WaitsThatRanOut(const std::function<HRESULT()>& change, const char* name = "") const
    {
        const auto waits = std::make_shared<CJournal<DWORD>>();
        const auto record = [waits](auto original, HANDLE handle, DWORD milliseconds) {
            const DWORD result = original(handle, milliseconds);
            if (result == WAIT_TIMEOUT && IsMutex(handle))
            {
                waits->Add(milliseconds);
            }
            return result;
        };
        HRESULT result = E_FAIL;
        {
            const CImportHook hook(IMPORT(WaitForSingleObject), record);
            result = change();
        }
        EXPECT_EQ(result, S_OK) << name;
        return waits->Take();
    }
};

TEST_F(StoreWrites, EachChangeOfTheStreamsWaitsForTheMutexOnceAndThenGoesOnWithout)
{
    const CTemporaryFile file;
    ASSERT_EQ(ProfileStore(m_Music)->ExportToFile(CBstr(file.Path())), S_OK);
    const CSignal held(m_Tree.ProductId(), L"held");
    const CChildProcess holder(StoreWriteMutexHolder, {m_Tree.ProductId()});
    ASSERT_TRUE(held.Wait());

    const auto band = OpenSetting(ProfileStore(m_Music), kSet_EQ1kHzGainDB);
    EXPECT_THAT(WaitsThatRanOut([&] { return band->SetFloatSetting(3); }),
                ElementsAre(testing::AllOf(testing::Gt(0u), testing::Le(1000u))));
    EXPECT_EQ(m_Tree.ProfileStore(m_Music).GetFloat(kBand), 3);
    EXPECT_THAT(InStreams(kBand), ElementsAre(3, std::nullopt, 3));

    // A preset is ten writes.
    const std::tuple<const char*, std::function<HRESULT()>, std::size_t> changes[] = {
        {"a setting's reset", [&] { return band->Reset(); }, 1},
        {"a profile's reset", [&] { return Profile(m_Music)->Reset(); }, 1},
        {"a preset", [&] { return Profile(m_Music)->SetCurrentEqPreset(CBstr(L"Flat")); }, 10},
        {"an import", [&] { return ProfileStore(m_Music)->ImportFromFile(CBstr(file.Path())); }, 1},
        {"an application's profile", [&] { return Application(m_Game)->SetProfile(Profile(m_Music).Get()); }, 1},
        {"the use of the global profile", [&] { return ErrorCodeToHResult(Choice().SetUseGlobalProfile(true)); }, 1},
        {"the global profile",
         [&] {
             bool changed = false;
             return ErrorCodeToHResult(Choice().SetGlobalProfile(*Profile(m_Music).Get(), changed));
         },
         1},
    };
    for (const auto& [name, change, writes] : changes)
    {
        const std::vector<DWORD> waits = WaitsThatRanOut(change, name);
        EXPECT_EQ(waits.size(), writes) << name;
        EXPECT_THAT(waits, Each(0u)) << name << ": none waits once a wait has run out";
    }
}

} // namespace
} // namespace Testing
