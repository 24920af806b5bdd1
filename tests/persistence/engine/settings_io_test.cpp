// The engine's marks: in one process, between two, and through the threads of a stream's owner.

#include "persistence/engine/settings_io_factory.h"

#include "tests/support/child_process.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/mutex_waits.h"
#include "tests/support/settings_tree.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <future>

using namespace AudioGraphSettings;
using namespace AudioGraphSettings::Registry;
using testing::ElementsAre;
using testing::IsEmpty;

namespace Testing
{
namespace
{

constexpr DWORD kStream = 7;
constexpr auto kDeadlineMs = static_cast<DWORD>(kDeadline.count());

// That a write went on without the marks' mutex.
constexpr std::wstring_view kMarksMutexRecord = L"2 AudioGraphSettings::Registry::CMarksMutex::Take";

using Ids = std::vector<std::size_t>;

Ids ListOf(const SettingSet& set)
{
    Ids ids;
    for (std::size_t id = 0; id < set.size(); ++id)
    {
        if (set[id])
        {
            ids.push_back(id);
        }
    }
    return ids;
}

Ids InBank(CSettingsIO& engine, EAudioGraphSettingDevice device = kSetD_Render)
{
    SettingSet marks;
    EXPECT_EQ(engine.GetModifiedSettings(device, kSetC_Control, marks), kErr_None);
    return ListOf(marks);
}

std::unique_ptr<CSettingsIO> MakeEngine(const std::wstring& productId, const CRawKey& key, EChangeTracking tracking)
{
    return CSettingsIOFactory::Create(productId, key.Get(), tracking);
}

class Engine : public testing::Test
{
protected:
    std::unique_ptr<CSettingsIO> Make(EChangeTracking tracking) const { return MakeEngine(m_Product, m_Key, tracking); }

    // With nothing marked, and its threads not yet started.
    std::unique_ptr<CSettingsIO> MakeOwner() const
    {
        auto owner = Make(EChangeTracking::Deferred);
        for (const EAudioGraphSettingDevice device : kMarkedDevices)
        {
            EXPECT_EQ(owner->ClearModifiedSettings(device, kSetC_Control), kErr_None);
        }
        return owner;
    }

    Ids InKey(const std::wstring& name = L"ModifiedRender") const
    {
        Bytes bytes = m_Key.GetBytes(name).value_or(Bytes(36));
        std::ranges::copy(m_Key.GetBytes(name + L"Extended").value_or(Bytes(64)), std::back_inserter(bytes));
        SettingSet marks;
        for (std::size_t id = 0; id < marks.size(); ++id)
        {
            marks[id] = (bytes.at(id / 8) >> id % 8 & 1) != 0;
        }
        return ListOf(marks);
    }

    const CSettingsTree m_Tree;
    const std::wstring m_Product = m_Tree.ProductId();
    const CRawKey m_Key = m_Tree.AddStream(kStream, L"player.exe");
    float m_Gain = 0;
};

TEST_F(Engine, WithoutTrackingItIsSmallAndMarksNothing)
{
    std::size_t allocated = 0;
    std::unique_ptr<CSettingsIO> engine;
    {
        const CImportHook hook(IMPORT(malloc), [&](auto original, std::size_t size) {
            allocated += size;
            return original(size);
        });
        engine = CSettingsIOFactory::Create(m_Product, m_Key.Get());
    }
    EXPECT_THAT(allocated, testing::AllOf(testing::Ge(sizeof(CSettingsIO)), testing::Le(2048u)));

    EXPECT_EQ(engine->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_FALSE(m_Key.HasValue(L"ModifiedRender"));
    EAudioGraphSetting first = {};
    EXPECT_EQ(engine->GetFirstModifiedSetting(kSetD_Render, kSetC_Control, first), kErr_None);
    EXPECT_EQ(first, kSet_NumSettings);
}

TEST_F(Engine, AtFirstEveryEnabledSettingCountsAsModified)
{
    const auto engine = Make(EChangeTracking::Deferred);
    EXPECT_THAT(InBank(*engine, kSetD_Capture), testing::Contains(kSet_CaptureState));
    EXPECT_THAT(InBank(*engine, kSetD_Capture), testing::Each(testing::Ne(kSet_BeamFormingState)));

    EAudioGraphSetting first = {};
    EXPECT_EQ(engine->ClearModified(kSet_RenderBatchWriteState), kErr_None);
    EXPECT_EQ(engine->GetFirstModifiedSetting(kSetD_Render, kSetC_Control, first), kErr_None);
    EXPECT_EQ(first, kSet_RenderManualDeviceState);

    SettingSet marks;
    EXPECT_EQ(engine->GetModifiedSettings(kSetD_NumDevices, kSetC_Control, marks), kErr_OutOfBounds);
    EXPECT_EQ(engine->GetModifiedSettings(kSetD_Render, kSetC_NumClasses, marks), kErr_OutOfBounds);
    EXPECT_EQ(engine->GetFirstModifiedSetting(kSetD_NumDevices, kSetC_Control, first), kErr_None);
    EXPECT_EQ(first, kSet_NumSettings);
    EXPECT_EQ(engine->ClearModified(kSet_NumSettings), kErr_InvalidParameter);
}

TEST_F(Engine, AWriteRaisesTheMarkOfItsDeviceAndAReadClearsIt)
{
    const auto engine = Make(EChangeTracking::Immediate);
    EXPECT_EQ(engine->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(engine->WriteSetting(kSet_ModeCorrectionParamEqHighPassAttenuation, 1), kErr_None);
    for (const EAudioGraphSetting id : {kSet_CaptureState, kSet_RenderCommunicationsState})
    {
        EXPECT_EQ(engine->WriteSetting(id, true), kErr_None);
    }
    // Disabled, of no single device, and published by the owner: none has a mark.
    EXPECT_EQ(engine->WriteSetting(kSet_BeamFormingState, true), kErr_None);
    EXPECT_EQ(engine->WriteSetting(kSet_IsActivated, true), kErr_None);
    EXPECT_EQ(engine->WriteSetting(kSet_VUMeterLevelFrontLeft, 1.0f), kErr_None);

    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ31HzGainDB, kSet_ModeCorrectionParamEqHighPassAttenuation));
    EXPECT_THAT(InKey(L"ModifiedCapture"), ElementsAre(kSet_CaptureState));
    EXPECT_THAT(InKey(L"ModifiedRenderCommunication"), ElementsAre(kSet_RenderCommunicationsState));
    EXPECT_FALSE(m_Key.HasValue(L"ModifiedMonitor"));

    EXPECT_EQ(engine->ReadSetting(kSet_EQ31HzGainDB, m_Gain), kErr_None);
    EXPECT_THAT(InKey(), ElementsAre(kSet_ModeCorrectionParamEqHighPassAttenuation));
    EXPECT_EQ(InBank(*engine), InKey());
}

// The owner clears what it has read of either value, and the bank then follows the key whole.
TEST_F(Engine, ABankTakesBothValuesOfTheMarksAsTheyAreStored)
{
    const auto engine = Make(EChangeTracking::Immediate);
    EXPECT_EQ(engine->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(engine->WriteSetting(kSet_ModeCorrectionParamEqHighPassAttenuation, 1), kErr_None);

    m_Key.SetBytes(L"ModifiedRenderExtended", Bytes(64));
    EXPECT_EQ(engine->WriteSetting(kSet_EQ31HzGainDB, 2.0f), kErr_None);
    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ31HzGainDB));
    EXPECT_EQ(InBank(*engine), InKey());

    m_Key.SetBytes(L"ModifiedRender", Bytes(36));
    EXPECT_EQ(engine->WriteSetting(kSet_ModeCorrectionParamEqHighPassAttenuation, 2), kErr_None);
    EXPECT_THAT(InKey(), ElementsAre(kSet_ModeCorrectionParamEqHighPassAttenuation));
    EXPECT_EQ(InBank(*engine), InKey());
}

TEST_F(Engine, AFailedCallLeavesTheMarks)
{
    const auto engine = Make(EChangeTracking::Immediate);
    EXPECT_EQ(engine->WriteSetting(kSet_RenderManualDeviceId, std::wstring(L"speakers")), kErr_None);

    const CImportHook hook = FailWrites({{L"kSet_EQ31HzGainDB", ERROR_ACCESS_DENIED}});
    EXPECT_EQ(engine->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_CannotWrite);
    ArrayBuffer<wchar_t> noRoom;
    EXPECT_EQ(engine->ReadSetting(kSet_RenderManualDeviceId, noRoom), kErr_OutOfBounds);
    EXPECT_THAT(InKey(), ElementsAre(kSet_RenderManualDeviceId));
}

TEST_F(Engine, TheSourceAudioMaskHasAMarkOfItsOwnThatNoReadClears)
{
    const CLogCapture log;
    const auto owner = MakeOwner();
    std::int32_t mask = 0;
    EXPECT_EQ(owner->WriteSetting(kSet_SourceAudioMask, 63), kErr_None);
    EXPECT_EQ(owner->ReadSetting(kSet_SourceAudioMask, mask), kErr_None);

    EXPECT_THAT(InKey(L"ModifiedMonitor"), ElementsAre(148));
    EXPECT_THAT(InBank(*owner), IsEmpty());
    EXPECT_TRUE(log.Has(L"AudioGraphSettings::Registry::CSettingsIO::SetModified: Error when GetBitsetValue "
                        L"ModifiedMonitor reset mask (error: 14) !"));

    m_Key.SetDword(L"ModifiedMonitor", 0);
    EXPECT_EQ(owner->SetModified(kSet_SourceAudioMask, true), kErr_InvalidParameter);
}

// Writes one gain. It signals once it can get no further: it has finished, or it waits for the mutex.
PROCESS_ROLE(GainWriter)
{
    const CSignal stopped(arguments[0], L"stopped");
    const CRawKey key = CSettingsRoot(arguments[0]).Stream(kStream);

    // To the registry this is the same product.
    std::wstring product = arguments[0];
    std::ranges::transform(product, product.begin(), towlower);
    const auto engine = MakeEngine(product, key, EChangeTracking::Immediate);

    // On a loaded machine the holder may take longer than the engine is willing to wait.
    const CImportHook hook(IMPORT(WaitForSingleObject), [&](auto original, HANDLE mutex, DWORD) {
        stopped.Set();
        return original(mutex, kDeadlineMs);
    });
    EXPECT_EQ(engine->WriteSetting(kSet_EQ62HzGainDB, 6.0f), kErr_None);
    stopped.Set();
}

TEST_F(Engine, TwoProcessesThatMarkAtOnceLoseNothing)
{
    const CSignal stopped(m_Product, L"stopped");
    std::optional<CChildProcess> other;
    {
        // The other process comes between this one's read of the set and its write.
        const CImportHook hook(IMPORT(RegSetValueExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
            if (name == std::wstring(L"ModifiedRender"))
            {
                other.emplace(GainWriter, Arguments{m_Product});
                EXPECT_TRUE(stopped.Wait());
            }
            return original(key, name, rest...);
        });
        EXPECT_EQ(Make(EChangeTracking::Immediate)->WriteSetting(kSet_EQ31HzGainDB, 3.0f), kErr_None);
    }
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Wait(), 0u);
    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ31HzGainDB, kSet_EQ62HzGainDB));
}

// Signals by the name given once it holds the mutex.
PROCESS_ROLE(MutexHolder)
{
    CMarksMutex mutex(arguments[0]);
    const CMarksMutex::CHold hold(mutex);
    CSignal(arguments[0], arguments[1]).Set();
    Sleep(INFINITE);
}

// Each spell without the mutex is recorded once, until the mutex has been had again. The checks come after the last
// write: see CMutexWaits.
TEST_F(Engine, AStuckOrDeadHolderOfTheMutexStopsNobody)
{
    CLogCapture log;
    const auto engine = Make(EChangeTracking::Immediate);
    const CSignal held(m_Product, L"held");
    const CSignal heldAgain(m_Product, L"held again");

    // For each write, what its waits for the mutex asked for, and how many records it left.
    struct Write
    {
        EErrorCode code;
        std::vector<DWORD> waits;
        std::ptrdiff_t records;
    };
    const auto write = [&](EAudioGraphSetting id) {
        Write done = {kErr_None, {}, 0};
        std::vector<CMutexWaits::Wait> waits;
        {
            CMutexWaits watch(CMarksMutex::GetName(m_Product));
            done.code = engine->WriteSetting(id, 1.0f);
            waits = watch.Take();
        }
        std::ranges::transform(waits, std::back_inserter(done.waits), &CMutexWaits::Wait::milliseconds);
        done.records = std::ranges::count(log.TakeRecords(), kMarksMutexRecord);
        return done;
    };

    std::optional<CChildProcess> holder(std::in_place, MutexHolder, Arguments{m_Product, L"held"});
    ASSERT_TRUE(held.Wait());
    const Write stalled = write(kSet_EQ31HzGainDB);
    const Write stalledStill = write(kSet_EQ62HzGainDB);
    holder->Kill();
    const Write abandoned = write(kSet_EQ125HzGainDB);
    const CHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, CMarksMutex::GetName(m_Product).c_str()));
    const DWORD afterAbandoned =
        std::async(std::launch::async, [&] { return WaitForSingleObject(mutex.Get(), 0); }).get();
    holder.emplace(MutexHolder, Arguments{m_Product, L"held again"});
    ASSERT_TRUE(heldAgain.Wait());
    const Write stalledAgain = write(kSet_EQ250HzGainDB);
    const Write stalledStillAgain = write(kSet_EQ500HzGainDB);

    constexpr DWORD kWait = CProductMutex::kLongestWaitMs;
    const std::tuple<const char*, const Write&, DWORD, std::ptrdiff_t> cases[] = {
        {"stalled", stalled, kWait, 1},
        {"stalled still: it waits once", stalledStill, 0, 0},
        {"abandoned: it takes the mutex", abandoned, 0, 0},
        {"stalled again, once it has had the mutex", stalledAgain, kWait, 1},
        {"stalled still again", stalledStillAgain, 0, 0},
    };
    for (const auto& [name, done, wait, records] : cases)
    {
        EXPECT_EQ(done.code, kErr_None) << name;
        EXPECT_THAT(done.waits, ElementsAre(wait)) << name;
        EXPECT_EQ(done.records, records) << name;
    }
    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ31HzGainDB, kSet_EQ62HzGainDB, kSet_EQ125HzGainDB, kSet_EQ250HzGainDB,
                                     kSet_EQ500HzGainDB));
    EXPECT_EQ(afterAbandoned, WAIT_OBJECT_0) << "the abandoned mutex was taken, and released";
}

// A peer made the name first, as an event: each write goes on without the mutex, and tries to make it again.
TEST_F(Engine, MarksAreKeptWithoutAMutex)
{
    CLogCapture log;
    std::optional<CHandle> squatter(CreateEventW(nullptr, FALSE, FALSE, CMarksMutex::GetName(m_Product).c_str()));
    ASSERT_TRUE(*squatter);
    const auto engine = Make(EChangeTracking::Immediate);
    EXPECT_EQ(engine->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(engine->WriteSetting(kSet_EQ62HzGainDB, 1.0f), kErr_None);
    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ31HzGainDB, kSet_EQ62HzGainDB));
    EXPECT_TRUE(log.Has(L"CreateMutexExW raised error 6: "));
    EXPECT_EQ(std::ranges::count(log.TakeRecords(), kMarksMutexRecord), 1);

    squatter.reset();
    EXPECT_EQ(engine->WriteSetting(kSet_EQ125HzGainDB, 1.0f), kErr_None);
    EXPECT_TRUE(CHandle(OpenMutexW(SYNCHRONIZE, FALSE, CMarksMutex::GetName(m_Product).c_str())));
    EXPECT_EQ(std::ranges::count(log.TakeRecords(), kMarksMutexRecord), 0);
}

TEST_F(Engine, TheOwnerLearnsOfEachWriteOfAnotherProcessAndItsReadClearsTheMark)
{
    const auto owner = MakeOwner();
    ASSERT_EQ(owner->StartThreads(), kErr_None);

    for (int round = 0; round < 2; ++round)
    {
        m_Key.SetFloat(L"kSet_EQ62HzGainDB", 0);
        ASSERT_EQ(CChildProcess(GainWriter, {m_Product}).Wait(), 0u);
        ASSERT_TRUE(WaitUntil([&] { return InBank(*owner) == Ids{kSet_EQ62HzGainDB}; }));

        // As an owner does. Until the worker has cleared the mark, the watcher may bring it in once more.
        ASSERT_TRUE(WaitUntil([&] {
            EXPECT_EQ(owner->ReadSetting(kSet_EQ62HzGainDB, m_Gain), kErr_None);
            return InKey().empty() && InBank(*owner).empty();
        }));
        EXPECT_EQ(m_Gain, 6);
    }
}

TEST_F(Engine, AWatchThatIsRefusedOnceIsTriedAgain)
{
    const auto owner = MakeOwner();
    ASSERT_EQ(owner->StartThreads(), kErr_None);
    std::atomic<bool> refused = false;
    const CImportHook hook(IMPORT(RegNotifyChangeKeyValue), [&](auto original, auto... arguments) {
        return refused.exchange(true) ? original(arguments...) : ERROR_NO_SYSTEM_RESOURCES;
    });
    m_Key.SetDword(L"Anything", 1);
    ASSERT_TRUE(WaitUntil([&] { return refused.load(); }));

    ASSERT_EQ(CChildProcess(GainWriter, {m_Product}).Wait(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return InBank(*owner) == Ids{kSet_EQ62HzGainDB}; }));
}

TEST_F(Engine, AMarkWithoutAValueStaysOutOfTheBank)
{
    const auto owner = MakeOwner();
    const auto server = Make(EChangeTracking::Immediate);
    EXPECT_EQ(server->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(server->SetModified(kSet_EQ62HzGainDB, true), kErr_None);

    EXPECT_EQ(owner->UpdateModifiedSettings(kSetD_Render), kErr_None);
    EXPECT_THAT(InBank(*owner), ElementsAre(kSet_EQ31HzGainDB));
    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ31HzGainDB, kSet_EQ62HzGainDB));
    EXPECT_EQ(owner->UpdateModifiedSettings(kSetD_VADService), kErr_InvalidParameter);
}

TEST_F(Engine, TheWorkerWritesTheOwnersMarksInOneBatch)
{
    const auto owner = MakeOwner();
    EXPECT_EQ(owner->WriteSetting(kSet_CaptureState, true), kErr_None);
    EXPECT_EQ(owner->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(owner->WriteSetting(kSet_EQ62HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(owner->ReadSetting(kSet_EQ31HzGainDB, m_Gain), kErr_None);
    EXPECT_THAT(InKey(), IsEmpty());

    CJournal<std::wstring> written;
    const CImportHook hook(IMPORT(RegSetValueExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
        const LSTATUS status = original(key, name, rest...);
        written.Add(name);
        return status;
    });
    ASSERT_EQ(owner->StartThreads(), kErr_None);
    ASSERT_TRUE(written.WaitFor(L"ModifiedCaptureExtended"));

    EXPECT_THAT(written.Take(), ElementsAre(L"ModifiedRender", L"ModifiedRenderExtended", L"ModifiedCapture",
                                            L"ModifiedCaptureExtended"));
    EXPECT_THAT(InKey(), ElementsAre(kSet_EQ62HzGainDB));
    EXPECT_THAT(InKey(L"ModifiedCapture"), ElementsAre(kSet_CaptureState));
}

TEST_F(Engine, AWriteBetweenTheOwnersReadAndTheWorkersPassIsNotLost)
{
    auto owner = MakeOwner();
    const auto server = Make(EChangeTracking::Immediate);
    EXPECT_EQ(server->WriteSetting(kSet_EQ31HzGainDB, 1.0f), kErr_None);
    EXPECT_EQ(owner->UpdateModifiedSettings(kSetD_Render), kErr_None);
    EXPECT_EQ(owner->ReadSetting(kSet_EQ31HzGainDB, m_Gain), kErr_None);

    // Both threads wake only after the second write, and the watcher only after the worker's pass.
    const CSignal written;
    const CSignal finished;
    const CImportHook hook(IMPORT(WaitForMultipleObjects), [&](auto original, DWORD count, const HANDLE* events,
                                                               auto... rest) {
        EXPECT_TRUE(written.Wait());
        const DWORD result = original(count, events, rest...);
        const bool isWatcher = WaitForSingleObject(events[1], 0) == WAIT_OBJECT_0; // Only its event stays signalled.
        EXPECT_TRUE(!isWatcher || finished.Wait());
        return result;
    });
    EXPECT_EQ(owner->StartThreads(), kErr_None);
    EXPECT_EQ(server->WriteSetting(kSet_EQ31HzGainDB, 2.0f), kErr_None);
    written.Set();

    EXPECT_TRUE(WaitUntil([&] { return InKey().empty(); }));
    EXPECT_THAT(InBank(*owner), ElementsAre(kSet_EQ31HzGainDB));
    finished.Set();
    owner.reset();
}

TEST_F(Engine, ItOutlivesAWatcherThatIsSlowToStop)
{
    auto owner = MakeOwner();
    const CSignal inPass;
    const CSignal awaited;
    std::atomic<DWORD> watcher = 0;
    const CImportHook stall(IMPORT(RegQueryValueExW), [&](auto original, auto... arguments) {
        watcher = GetCurrentThreadId();
        inPass.Set();
        EXPECT_TRUE(awaited.Wait());
        return original(arguments...);
    });
    ASSERT_EQ(owner->StartThreads(), kErr_None);
    m_Key.SetDword(L"Anything", 1);
    ASSERT_TRUE(inPass.Wait());
    const CHandle thread(OpenThread(SYNCHRONIZE, FALSE, watcher));

    // The watcher goes on only for somebody who would wait for it for ever.
    const CImportHook release(IMPORT(WaitForSingleObject), [&](auto original, HANDLE handle, DWORD milliseconds) {
        if (milliseconds == INFINITE && GetThreadId(handle) == watcher)
        {
            awaited.Set();
        }
        return original(handle, milliseconds);
    });
    owner.reset();
    EXPECT_TRUE(WaitForHandle(thread.Get(), {}));
}

} // namespace
} // namespace Testing
