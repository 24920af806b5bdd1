#include "foundation/settings_traits.h"

#include "tests/support/log_capture.h"

#include <gmock/gmock.h>

#include <map>

namespace Testing
{
namespace
{

using namespace AudioGraphSettings;
using namespace AudioGraphSettings::SettingsTraitsProvider;
using testing::ElementsAre;

template <class Field>
using Reader = EErrorCode (*)(EAudioGraphSetting, Field&);

template <class Field>
Field Read(Reader<Field> reader, int id)
{
    Field field = {};
    EXPECT_EQ(reader(static_cast<EAudioGraphSetting>(id), field), kErr_None);
    return field;
}

// The number of settings for each value of a field.
template <class Field>
std::map<int, int> Census(Reader<Field> reader)
{
    std::map<int, int> counts;
    for (int id = 0; id < kSet_NumSettings; ++id)
    {
        ++counts[Read(reader, id)];
    }
    return counts;
}

// The default, the minimum and the maximum.
template <class Value>
std::vector<Value> Range(EAudioGraphSetting id, Value SettingValue::Payload::*member)
{
    return {Read(ReadDefaultSetting, id).payload.*member, Read(ReadMinSetting, id).payload.*member,
            Read(ReadMaxSetting, id).payload.*member};
}

template <class Field>
void ExpectRefusal(Reader<Field> reader, const std::wstring& name)
{
    for (const int id : {-1, int{kSet_NumSettings}})
    {
        const CLogCapture log;
        alignas(Field) std::array<BYTE, sizeof(Field)> field;
        field.fill(0xCD);
        EXPECT_EQ(reader(static_cast<EAudioGraphSetting>(id), reinterpret_cast<Field&>(field)), kErr_InvalidParameter);
        EXPECT_THAT(field, testing::Each(0xCD)) << name;
        EXPECT_THAT(log.Entries(), ElementsAre(L"Error 11 (invalid parameter) in function "
                                               L"AudioGraphSettings::SettingsTraitsProvider::" +
                                               name));
    }
}

TEST(SettingsTraits, EverySettingIsInItsGroup)
{
    using Counts = std::map<int, int>;
    EXPECT_EQ(Census(ReadSettingType), (Counts{{kSetT_Boolean, 79},
                                               {kSetT_LongInt, 17},
                                               {kSetT_Float, 269},
                                               {kSetT_FloatArray, 6},
                                               {kSetT_String, 5},
                                               {kSetT_ByteArray, 3}}));
    EXPECT_EQ(Census(ReadSettingClass), (Counts{{kSetC_Control, 359}, {kSetC_Monitor, 20}}));
    EXPECT_EQ(Census(ReadSettingDevice),
              (Counts{{kSetD_Render, 274}, {kSetD_RenderCommunication, 48}, {kSetD_Capture, 53}, {kSetD_All, 4}}));
    EXPECT_EQ(Census(ReadSettingSource),
              (Counts{{kSetS_Global, 125}, {kSetS_Profile, 140}, {kSetS_Application, 16}, {kSetS_Device, 98}}));

    std::vector<int> disabled;
    for (int id = 0; id < kSet_NumSettings; ++id)
    {
        EXPECT_STREQ(Read(ReadSettingStorageName, id), Read(ReadSettingName, id));
        if (!Read(ReadSettingState, id))
        {
            disabled.push_back(id);
        }
    }
    EXPECT_THAT(disabled, ElementsAre(116, 117, 118, 134, 135, 147, 164));
}

TEST(SettingsTraits, ScalarsComeAsTheyStandEvenWhereTheyMakeNoSense)
{
    using Payload = SettingValue::Payload;
    EXPECT_THAT(Range(kSet_IsActivated, &Payload::boolean), ElementsAre(true, false, true));
    EXPECT_THAT(Range(kSet_SourceAudioMask, &Payload::longInt), ElementsAre(3, 1, 16000));
    EXPECT_THAT(Range(kSet_ImpactNoiseReductionAgressiveness, &Payload::real), ElementsAre(0.4f, 0, 1));

    EXPECT_THAT(Range(kSet_DRCState, &Payload::boolean), ElementsAre(false, true, false));
    EXPECT_THAT(Range(kSet_CompressorFreq3, &Payload::real), ElementsAre(22000, 0, 20000));
}

TEST(SettingsTraits, TextsAndArraysHaveADefaultButNoRange)
{
    const auto defaultOf = [](EAudioGraphSetting id, std::uint64_t count) {
        EXPECT_THAT(Range(id, &SettingValue::Payload::elements), ElementsAre(testing::NotNull(), nullptr, nullptr));
        EXPECT_EQ(Read(ReadDefaultSetting, id).count, count);
        return Read(ReadDefaultSetting, id).payload.elements;
    };
    EXPECT_STREQ(static_cast<const wchar_t*>(defaultOf(kSet_DeviceId, 0)), L"");
    EXPECT_EQ(*static_cast<const float*>(defaultOf(kSet_DeviceOptimizationFilterFL, 1)), 1);
    EXPECT_EQ(*static_cast<const BYTE*>(defaultOf(kSet_Device3DDatabaseFilter, 1)), 0);
}

TEST(SettingsTraits, EachReaderRefusesWhatIsNoSetting)
{
    ExpectRefusal(ReadSettingDevice, L"ReadSettingDevice");
    ExpectRefusal(ReadSettingClass, L"ReadSettingClass");
    ExpectRefusal(ReadSettingSource, L"ReadSettingSource");
    ExpectRefusal(ReadSettingType, L"ReadSettingType");
    ExpectRefusal(ReadDefaultSetting, L"ReadDefaultSetting");
    ExpectRefusal(ReadMinSetting, L"ReadMinSetting");
    ExpectRefusal(ReadMaxSetting, L"ReadMaxSetting");
    ExpectRefusal(ReadSettingName, L"ReadSettingName");
    ExpectRefusal(ReadSettingStorageName, L"ReadSettingStorageName");
    ExpectRefusal(ReadSettingState, L"ReadSettingState");
}

} // namespace
} // namespace Testing
