// Each change that a store passes on to the streams holds the product's mutex from the store to the last stream, and a
// new choice of profile holds it for the choice and then for each stream in turn, so that no writer in another process
// comes between. Like the marks' mutex, it is never worth hanging the host for.

#include "tests/automation/loaded_product.h"
#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/mutex_waits.h"
#include "tests/support/signal.h"
#include "tests/support/temporary_file.h"

#include <sddl.h>

#include <cwctype>
#include <functional>
#include <memory>

namespace Testing
{
namespace
{

using AudioGraphSettings::Registry::CMarksMutex;
using AudioGraphSettings::Registry::CProductMutex;
using AudioGraphSettings::Registry::CStoreWriteMutex;
using testing::Each;

DECLARE_UNIQUE_RESOURCE(CLocalMemory, HLOCAL, LocalFree);

constexpr wchar_t kBand[] = L"kSet_EQ1kHzGainDB";

// The name taken first, before the library makes its mutex, by something that it cannot use.
using Squat = CHandle (*)(const std::wstring& name);

CHandle SquatWithAnEvent(const std::wstring& name)
{
    return CHandle(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
}

CHandle SquatWithARefusingMutex(const std::wstring& name)
{
    CLocalMemory descriptor;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, descriptor.Put(), nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
    return CHandle(CreateMutexExW(&attributes, name.c_str(), 0, SYNCHRONIZE));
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

    struct Outcome
    {
        HRESULT result;
        std::vector<DWORD> waitsThatRanOut; // As the library asked for them.
    };

    // The test checks the outcomes once all the changes have been made: see CMutexWaits.
    Outcome Change(const std::function<HRESULT()>& change) const
    {
        Outcome outcome = {E_FAIL, {}};
        std::vector<CMutexWaits::Wait> waits;
        {
            CMutexWaits watch(CStoreWriteMutex::GetName(m_Tree.ProductId()));
            outcome.result = change();
            waits = watch.Take();
        }
        for (const auto& [milliseconds, ranOut] : waits)
        {
            if (ranOut)
            {
                outcome.waitsThatRanOut.push_back(milliseconds);
            }
        }
        return outcome;
    }
};

TEST_F(StoreWrites, EachChangeOfTheStreamsWaitsForTheMutexOnceAndThenGoesOnWithout)
{
    const CTemporaryFile file;
    m_Tree.ProfileStore(m_Music).SetFloat(kBand, 7);
    ASSERT_EQ(ProfileStore(m_Music)->ExportToFile(CBstr(file.Path())), S_OK);
    const CSignal held(m_Tree.ProductId(), L"held");
    const CChildProcess holder(StoreWriteMutexHolder, {m_Tree.ProductId()});
    ASSERT_TRUE(held.Wait());
    CLogCapture log;

    // The holds of each: a preset is ten writes, and a profile's reset or a choice holds it for each of the three
    // streams after its own write.
    const auto band = OpenSetting(ProfileStore(m_Music), kSet_EQ1kHzGainDB);
    const std::tuple<const char*, std::function<HRESULT()>, std::size_t> changes[] = {
        {"a write", [&] { return band->SetFloatSetting(3); }, 1},
        {"a setting's reset", [&] { return band->Reset(); }, 1},
        {"a profile's reset", [&] { return Profile(m_Music)->Reset(); }, 4},
        {"a preset", [&] { return Profile(m_Music)->SetCurrentEqPreset(CBstr(L"Flat")); }, 10},
        {"an import", [&] { return ProfileStore(m_Music)->ImportFromFile(CBstr(file.Path())); }, 1},
        {"an application's profile", [&] { return Application(m_Game)->SetProfile(Profile(m_Music).Get()); }, 4},
        {"the use of the global profile", [&] { return ErrorCodeToHResult(Choice().SetUseGlobalProfile(true)); }, 4},
        {"the global profile",
         [&] {
             bool changed = false;
             return ErrorCodeToHResult(Choice().SetGlobalProfile(*Profile(m_Music).Get(), changed));
         },
         4},
    };
    std::vector<Outcome> outcomes;
    for (const auto& [name, change, holds] : changes)
    {
        outcomes.push_back(Change(change));
    }

    EXPECT_THAT(outcomes.front().waitsThatRanOut, ElementsAre(CProductMutex::kLongestWaitMs));
    // After the import, the last two choices load the profile into every stream.
    EXPECT_EQ(m_Tree.ProfileStore(m_Music).GetFloat(kBand), 7);
    EXPECT_THAT(InStreams(kBand), ElementsAre(7, 7, 7));
    for (std::size_t index = 0; index < std::size(changes); ++index)
    {
        const auto& [name, change, holds] = changes[index];
        const auto& [result, waits] = outcomes[index];
        EXPECT_EQ(result, S_OK) << name;
        EXPECT_EQ(waits.size(), holds) << name;
        if (index > 0)
        {
            EXPECT_THAT(waits, Each(0u)) << name << ": none waits once a wait has run out";
        }
    }
    EXPECT_EQ(std::ranges::count(log.TakeRecords(), L"2 AudioGraphSettings::Registry::CStoreWriteMutex::Take"), 1)
        << "going on without the mutex is recorded once, until it is had again";
}

// Where a peer has taken the names first, each change goes on without the mutexes, and that is recorded once for each.
TEST_F(StoreWrites, AChangeGoesOnWhereItsMutexesCannotBeHad)
{
    const std::wstring names[] = {CStoreWriteMutex::GetName(m_Tree.ProductId()),
                                  CMarksMutex::GetName(m_Tree.ProductId())};
    const std::tuple<Squat, DWORD, Squat, DWORD> cases[] = {
        {SquatWithAnEvent, ERROR_INVALID_HANDLE, SquatWithARefusingMutex, ERROR_ACCESS_DENIED},
        {SquatWithARefusingMutex, ERROR_ACCESS_DENIED, SquatWithAnEvent, ERROR_INVALID_HANDLE},
    };
    for (const auto& [squatWrites, writesError, squatMarks, marksError] : cases)
    {
        {
            Unload();
            const CHandle squatters[] = {squatWrites(names[0]), squatMarks(names[1])};
            ASSERT_TRUE(squatters[0] && squatters[1]);
            CLogCapture log;
            Load();

            const auto band = OpenSetting(ProfileStore(m_Music), kSet_EQ1kHzGainDB);
            for (const float value : {4.0F, 5.0F})
            {
                EXPECT_EQ(band->SetFloatSetting(value), S_OK);
            }
            EXPECT_EQ(Application(m_Game)->SetProfile(Profile(m_Music).Get()), S_OK);
            EXPECT_THAT(InStreams(kBand), ElementsAre(5, 5, 5));

            for (const DWORD error : {writesError, marksError})
            {
                EXPECT_TRUE(log.Has(L"CreateMutexExW raised error " + std::to_wstring(error) + L": "));
            }
            const std::vector<std::wstring> records = log.TakeRecords();
            EXPECT_EQ(std::ranges::count(records, L"2 AudioGraphSettings::Registry::CStoreWriteMutex::Take"), 1);
            EXPECT_EQ(std::ranges::count(records, L"2 AudioGraphSettings::Registry::CMarksMutex::Take"), 1);
        }
        // Once the peer has let the names go, the next change makes both mutexes and has them: what follows is a
        // spell of its own.
        EXPECT_EQ(OpenSetting(ProfileStore(m_Music), kSet_EQ1kHzGainDB)->SetFloatSetting(6), S_OK);
        for (const std::wstring& name : names)
        {
            EXPECT_TRUE(CHandle(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()))) << "made anew";
        }
        EXPECT_EQ(Application(m_Game)->SetProfile(Profile(m_Tree.DefaultProfile()).Get()), S_OK);
    }
}

// Another process may choose anew between two streams' turns. A stream whose turn comes after that loads its choice,
// and so does every later stream of the other process's own turns: the stream ends with the choice made last.
TEST_F(StoreWrites, EachStreamLoadsTheProfileThatGovernsItWhenItsTurnComes)
{
    const GUID jazz = m_Tree.AddProfile(L"Jazz");
    m_Tree.ProfileStore(jazz).SetFloat(kBand, 5);
    m_Tree.ProfileStore(m_Tree.DefaultProfile()).SetFloat(kBand, 1);
    const ComPtr<ICVApplication> player = Application(m_Player);
    const ComPtr<ICVProfile> defaultProfile = Profile(m_Tree.DefaultProfile());
    const std::wstring writes = CStoreWriteMutex::GetName(m_Tree.ProductId());

    HRESULT result = E_FAIL;
    {
        // The first release ends the hold of the choice, the second stream 1's turn.
        int releases = 0;
        const CImportHook hook(IMPORT(ReleaseMutex), [&](auto original, HANDLE mutex) {
            const BOOL released = original(mutex);
            if (HasName(mutex, writes) && ++releases == 2)
            {
                m_Tree.Application(L"player.exe").SetGuid(L"ProfileId", jazz);
            }
            return released;
        });
        result = player->SetProfile(defaultProfile.Get());
    }
    EXPECT_EQ(result, S_OK);
    EXPECT_THAT(InStreams(kBand), ElementsAre(1, std::nullopt, 5));
}

} // namespace
} // namespace Testing
