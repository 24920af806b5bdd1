/*
 * Checks the cache in front of the registry repository, once with the cache bypassed and once with
 * it active. The tests change stored values through a raw key, behind the repository's back, and
 * then read through the repository, so the answer tells whether it came from memory or from the
 * registry. Reads fall back on a setting's default when nothing is stored, and the tests pin where
 * that fallback ends.
 */
#include "persistence/engine/cached_settings_repository.h"

#include "persistence/engine/registry_settings_repository.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings;
using testing::ElementsAre;

namespace Testing
{
namespace
{

template <bool bypass>
class CRepositoryTest : public testing::Test
{
protected:
    template <class Value>
    Value Read(EAudioGraphSetting id)
    {
        Value value = {};
        EXPECT_EQ(ReadWholeSetting(m_Repository, id, value), kErr_None) << id;
        return value;
    }

    const CSettingsTree m_Tree;
    const CRawKey m_Key = m_Tree.GlobalStore();
    CCachedSettingsRepository m_Repository{std::make_unique<CRegistrySettingsRepository>(m_Key.Get()), bypass};
};

using BypassedCache = CRepositoryTest<true>;
using ActiveCache = CRepositoryTest<false>;

TEST_F(BypassedCache, WhatIsNotStoredReadsAsItsDefault)
{
    CLogCapture log;
    EXPECT_EQ(Read<std::int32_t>(kSet_CompressorBandNbr), 3);
    // The cache reports that it holds no value, then the registry repository reports that nothing
    // is stored, both with code 16; the caller still gets the default and no error.
    EXPECT_THAT(log.TakeRecords(), ElementsAre(L"16 AudioGraphSettings::CCachedSettingsRepository::HasValue",
                                               L"16 AudioGraphSettings::CRegistrySettingsRepository::ReadSetting"));

    EXPECT_TRUE(Read<bool>(kSet_StereoWideningState));
    EXPECT_EQ(Read<float>(kSet_VUMeterLevelFrontLeft), -60);
    EXPECT_EQ(Read<std::wstring>(kSet_RenderManualDeviceId), L"");
    EXPECT_THAT(Read<std::vector<float>>(kSet_DeviceOptimizationFilterFL), ElementsAre(1));
    EXPECT_THAT(Read<Bytes>(kSet_Device3DDatabaseFilter), ElementsAre(0));
    EXPECT_THAT(m_Key.Values(), testing::IsEmpty());
}

TEST_F(BypassedCache, NoDefaultHidesAFailure)
{
    const CLogCapture log;
    bool flag = false;
    EXPECT_EQ(m_Repository.ReadSetting(kSet_BeamFormingState, flag), kErr_NotSupported) << "disabled";
    // This must come before the next read, which logs that very message into the same capture.
    EXPECT_FALSE(log.Has(L"Forbiden function call!"));
    EXPECT_EQ(m_Repository.ReadSetting(kSet_EQ31HzGainDB, flag), kErr_NotSupported) << "of another type";
    EXPECT_TRUE(log.Has(L"Forbiden function call!"));

    m_Key.SetText(L"kSet_RenderState", L"1");
    EXPECT_EQ(m_Repository.ReadSetting(kSet_RenderState, flag), kErr_InvalidParameter);

    // The registry repository answers kErr_Unavailable for a merely missing value too, and there
    // the default steps in. With the whole key gone, the code must come through.
    m_Tree.Root().DeleteTree(L"GlobalControl");
    EXPECT_EQ(m_Repository.ReadSetting(kSet_CaptureState, flag), kErr_Unavailable);
    EXPECT_TRUE(m_Repository.IsGone());
}

TEST_F(BypassedCache, EveryCallReachesTheRegistry)
{
    EXPECT_EQ(m_Repository.WriteSetting(kSet_RenderState, false), kErr_None);
    // 7 reads as true, where a cache would still answer with the false just written. Writing true
    // then replaces the 7 by 1, so that write is not skipped as equal.
    m_Key.SetDword(L"kSet_RenderState", 7);
    EXPECT_TRUE(Read<bool>(kSet_RenderState));
    EXPECT_EQ(m_Repository.WriteSetting(kSet_RenderState, true), kErr_None);
    EXPECT_EQ(m_Key.GetDword(L"kSet_RenderState"), 1u);

    m_Key.DeleteValue(L"kSet_RenderState");
    EXPECT_FALSE(Read<bool>(kSet_RenderState));
}

TEST_F(BypassedCache, AReloadTellsWhetherTheAudioComponentsCanTakeTheValue)
{
    EXPECT_EQ(m_Repository.ReloadSetting(kSet_NumSettings), kErr_InvalidParameter);
    // A reload does not fall back on the default as a read does.
    EXPECT_EQ(m_Repository.ReloadSetting(kSet_RenderState), kErr_Unavailable);

    const struct
    {
        EAudioGraphSetting id;
        DWORD largestCount;
        DWORD elementSize;
    } cases[] = {{kSet_DeviceOptimizationFilterFL, 4096, 4},
                 {kSet_DeviceId, 261, 2},
                 {kSet_Device3DDatabaseFilter, 0x500000, 1}};
    for (const auto& [id, largestCount, elementSize] : cases)
    {
        // The limit itself passes and one element more fails: a text of 261 elements (522 bytes)
        // is accepted, one of 262 is not. Data and count agree each time, so only the length can
        // be the cause.
        for (const DWORD count : {largestCount, largestCount + 1})
        {
            StoreArray(m_Key, SettingTraitsTable[id].storageName, Bytes(count * elementSize), count);
            EXPECT_EQ(m_Repository.ReloadSetting(id), count == largestCount ? kErr_None : kErr_OutOfBounds) << count;
        }
    }
}

TEST_F(ActiveCache, AnswersFromMemoryUntilAReload)
{
    EXPECT_EQ(Read<float>(kSet_EQ31HzGainDB), 0);
    EXPECT_EQ(m_Repository.HasValue(kSet_EQ31HzGainDB), kErr_Unavailable) << "a default is not cached";

    // Had the read above cached the default, the next read would still give 0. Instead it finds
    // and caches 1, and the two writes cache what they store.
    m_Key.SetFloat(L"kSet_EQ31HzGainDB", 1);
    EXPECT_EQ(Read<float>(kSet_EQ31HzGainDB), 1);
    EXPECT_EQ(m_Repository.WriteSetting(kSet_DeviceId, std::wstring(L"first")), kErr_None);
    EXPECT_EQ(m_Repository.WriteSetting(kSet_Device3DDatabaseFilter, Bytes{1, 2, 3}), kErr_None);

    m_Key.SetFloat(L"kSet_EQ31HzGainDB", 2);
    StoreString(m_Key, L"kSet_DeviceId", L"the second");
    StoreArray(m_Key, L"kSet_Device3DDatabaseFilter", {4}, 1);
    EXPECT_EQ(Read<float>(kSet_EQ31HzGainDB), 1);
    EXPECT_EQ(Read<std::wstring>(kSet_DeviceId), L"first");
    EXPECT_THAT(Read<Bytes>(kSet_Device3DDatabaseFilter), ElementsAre(1, 2, 3));

    for (const EAudioGraphSetting id : {kSet_EQ31HzGainDB, kSet_DeviceId, kSet_Device3DDatabaseFilter})
    {
        EXPECT_EQ(m_Repository.ReloadSetting(id), kErr_None);
    }
    EXPECT_EQ(Read<float>(kSet_EQ31HzGainDB), 2);
    EXPECT_EQ(Read<std::wstring>(kSet_DeviceId), L"the second");
    EXPECT_THAT(Read<Bytes>(kSet_Device3DDatabaseFilter), ElementsAre(4));
}

TEST_F(ActiveCache, SkipsAnEqualWriteAndForgetsAFailedOne)
{
    // Nothing is cached yet, so this write must go through although 0 is also the default;
    // otherwise the value would stay absent from the registry.
    EXPECT_EQ(m_Repository.WriteSetting(kSet_EQ31HzGainDB, 0.0f), kErr_None);
    EXPECT_EQ(m_Key.GetFloat(L"kSet_EQ31HzGainDB"), 0) << "equal only to the default";

    const CImportHook hook = FailWrites({{L"kSet_EQ31HzGainDB", ERROR_ACCESS_DENIED}});
    // A write of this value that reached the registry would now fail, so success proves that the
    // equal value was skipped.
    EXPECT_EQ(m_Repository.WriteSetting(kSet_EQ31HzGainDB, 0.0f), kErr_None);
    EXPECT_EQ(m_Repository.WriteSetting(kSet_EQ31HzGainDB, 5.0f), kErr_CannotWrite);
    // The 5 that could not be stored must not stay in the cache, or reads would differ from the
    // registry.
    EXPECT_EQ(Read<float>(kSet_EQ31HzGainDB), 0);
}

} // namespace
} // namespace Testing
