#include "persistence/engine/settings_io_factory.h"

#include "tests/persistence/enabled_settings.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings;
using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

class EngineCopy : public testing::Test
{
protected:
    EErrorCode Save(bool* wroteAny = nullptr) const
    {
        const auto from = CSettingsIOFactory::Create(m_Tree.ProductId(), m_From.Get());
        return CSettingsIO::SaveParametersToKey(*from, m_To.Get(), kSetS_Profile, wroteAny);
    }

    void Load(EAudioGraphSettingSource source, const SettingSet& mask) const
    {
        const auto to = CSettingsIOFactory::Create(m_Tree.ProductId(), m_To.Get());
        CSettingsIO::LoadParametersFromKey(*to, m_From.Get(), source, mask);
    }

    const CSettingsTree m_Tree;
    const CRawKey m_From = m_Tree.Root().Create(L"From");
    CRawKey m_To = m_Tree.Root().Create(L"To");
};

TEST_F(EngineCopy, SaveGoesOnAfterAFailureAndAnswersWithTheFirst)
{
    m_From.SetFloat(L"kSet_EQ31HzGainDB", 1.5);
    const CLogCapture log;
    const CImportHook hook =
        FailWrites({{L"kSet_CompressorState", ERROR_ACCESS_DENIED}, {L"kSet_EQ31HzGainDB", ERROR_KEY_DELETED}});
    bool wroteAny = false;
    EXPECT_EQ(Save(&wroteAny), kErr_CannotWrite);

    EXPECT_TRUE(wroteAny);
    EXPECT_EQ(m_To.Values().size(), EnabledSettingsOf(kSetS_Profile).size() - 2);
    EXPECT_TRUE(log.Has(L"AudioGraphSettings::Registry::CSettingsIO::SaveParametersToKey: Error on WriteSetting "
                        L"setting: 18 Value: 0 error: 7"));
    EXPECT_TRUE(log.Has(L"AudioGraphSettings::Registry::CSettingsIO::SaveParametersToKey:  Error on WriteSetting "
                        L"setting: 89 Value: 1.500000 error: 16"));
}

TEST_F(EngineCopy, ASaveThatMissedASettingIsNoSuccess)
{
    m_From.SetBytes(L"kSet_EQ31HzGainDB", Bytes(4));
    EXPECT_EQ(Save(), kErr_InvalidParameter);
    EXPECT_FALSE(m_To.HasValue(L"kSet_EQ31HzGainDB"));

    m_To = m_Tree.Root().Open(L"To", KEY_READ);
    bool wroteAny = false;
    EXPECT_EQ(Save(&wroteAny), kErr_CannotWrite);
    EXPECT_FALSE(wroteAny);
}

TEST_F(EngineCopy, LoadTakesTheEnabledControlSettingsOfTheSourceThatAreInTheMask)
{
    StoreArray(m_From, L"kSet_DeviceOptimizationFilterFL", BytesOf(std::vector<float>(33, 0.5)), 33);
    StoreArray(m_From, L"kSet_Device3DDatabaseFilter", {1, 2, 3}, 3);
    StoreString(m_From, L"kSet_RenderManualDeviceId", L"speakers");
    const RawValues wanted = m_From.Values();
    m_From.SetDword(L"kSet_BeamFormingState", 1);
    m_From.SetBytes(L"kSet_RenderState", Bytes(4));

    SettingSet mask;
    for (const EAudioGraphSetting id :
         {kSet_DeviceOptimizationFilterFL, kSet_Device3DDatabaseFilter, kSet_RenderManualDeviceId,
          kSet_BeamFormingState, kSet_SourceAudioMask, kSet_EQ31HzGainDB, kSet_RenderState})
    {
        mask.set(id);
    }
    const CLogCapture log;
    Load(kSetS_Device, mask);
    Load(kSetS_Global, mask);

    EXPECT_EQ(m_To.Values(), wanted);
    EXPECT_EQ(log.Count(L"Error on ReadSetting setting: 10 error: 11"), 1u);
}

} // namespace
} // namespace Testing
