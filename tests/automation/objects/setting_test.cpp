#include "automation/objects/setting.h"

#include "tests/automation/loaded_product.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"

#include <bit>
#include <future>

namespace Testing
{
namespace
{

using AudioGraphSettings::SettingTraitsTable;

constexpr wchar_t kLevel[] = L"kSet_CompressorLevel";
constexpr wchar_t kStreamFailed[] =
    L"AudioGraphSettings::CStreamManager::WriteSetting Error on WriteSetting on an stream object";

class Setting : public ThreeStreams
{
protected:
    ComPtr<ICVSetting> Global(EAudioGraphSetting id) const { return OpenSetting(GlobalStore(), id); }
    ComPtr<ICVSetting> OfMusic(EAudioGraphSetting id) const { return OpenSetting(Profile(m_Music), id); }

    // Whether the write, which must succeed, was announced.
    bool Announces(HRESULT written) const
    {
        EXPECT_EQ(written, S_OK);
        return !m_Client.TakeEvents().empty();
    }

    const Event m_LevelChanged = {L"ProfileSettingChanged", m_Music, kSet_CompressorLevel};
};

// ---- Reading

TEST_F(Setting, DescribesItself)
{
    const auto meter = Global(kSet_CaptureVUMeterLevelFrontLeft);
    EXPECT_EQ(Get(meter, &ICVSetting::GetSetting), kSet_CaptureVUMeterLevelFrontLeft);
    EXPECT_EQ(Get(meter, &ICVSetting::GetName), L"kSet_CaptureVUMeterLevelFrontLeft");
    EXPECT_EQ(Get(meter, &ICVSetting::GetType), kSetT_Float);
    EXPECT_EQ(Get(meter, &ICVSetting::GetClass), kSetC_Monitor);
    EXPECT_EQ(Get(meter, &ICVSetting::GetDevice), kSetD_Capture);
    EXPECT_EQ(Get(OfMusic(kSet_CompressorLevel), &ICVSetting::GetSource), kSetS_Profile);
    EXPECT_EQ(Get(meter, &ICVSetting::GetState), VARIANT_TRUE);
    EXPECT_EQ(Get(Global(kSet_BeamFormingState), &ICVSetting::GetState), VARIANT_FALSE);

    EXPECT_EQ(Get(Global(kSet_BeamFormingState), &ICVSetting::GetBoolTraits), VARIANT_TRUE);
    LONG longs[3] = {};
    EXPECT_EQ(Global(kSet_CompressorBandNbr)->GetLongTraits(&longs[0], &longs[1], &longs[2]), S_OK);
    EXPECT_THAT(longs, ElementsAre(3, 1, 5));
    float floats[3] = {};
    EXPECT_EQ(OfMusic(kSet_CompressorFreq0)->GetFloatTraits(&floats[0], &floats[1], &floats[2]), S_OK);
    EXPECT_THAT(floats, ElementsAre(60, 0, 20000));
}

TEST_F(Setting, IsMadeOnlyForAKnownSettingOfAStoreWithValues)
{
    const ComPtr<ICVSetting> held = Global(kSet_RenderState);
    const struct
    {
        AudioGraphSettings::StoreContext store;
        EAudioGraphSetting id;
        const wchar_t* record;
    } cases[] = {
        {{}, kSet_RenderState, L"11 CCVSetting::Initialize"},
        {{m_State->globalSettings},
         kSet_NumSettings,
         L"11 AudioGraphSettings::SettingsTraitsProvider::ReadSettingType"},
        {{m_State->globalSettings},
         std::bit_cast<EAudioGraphSetting>(-1),
         L"11 AudioGraphSettings::SettingsTraitsProvider::ReadSettingType"},
    };
    CLogCapture log;
    for (const auto& [store, id, record] : cases)
    {
        ICVSetting* setting = held.Get();
        EXPECT_EQ(CCVSetting::Initialize(store, id, &setting), kErr_InvalidParameter) << record;
        EXPECT_EQ(setting, held.Get()) << record;
        EXPECT_THAT(log.TakeRecords(), ElementsAre(record));
    }
}

TEST_F(Setting, ReadsTheDefaultThenWhateverIsStoredNowAndZeroIfThatFails)
{
    const auto flag = Global(kSet_OptimizationFilterState);
    const auto bands = Global(kSet_CompressorBandNbr);
    const auto frequency = OfMusic(kSet_CompressorFreq0);
    const auto read = [&] {
        std::tuple<VARIANT_BOOL, LONG, float> values = {7, 7, 7};
        const std::array results = {flag->GetBoolSetting(&get<0>(values)), bands->GetLongSetting(&get<1>(values)),
                                    frequency->GetFloatSetting(&get<2>(values))};
        return std::pair(results, values);
    };
    using testing::Each, testing::FieldsAre, testing::Pair;
    EXPECT_THAT(read(), Pair(Each(S_OK), FieldsAre(VARIANT_TRUE, 3, 60)));

    m_Tree.GlobalStore().SetDword(L"kSet_OptimizationFilterState", 0);
    m_Tree.GlobalStore().SetDword(L"kSet_CompressorBandNbr", static_cast<DWORD>(-9));
    m_Tree.ProfileStore(m_Music).SetFloat(L"kSet_CompressorFreq0", 1.5F);
    EXPECT_THAT(read(), Pair(Each(S_OK), FieldsAre(VARIANT_FALSE, -9, 1.5F)));

    m_Tree.Root().DeleteTree(L"GlobalControl");
    m_Tree.Root().DeleteTree(L"Profiles");
    EXPECT_THAT(read(), Pair(Each(E_FAIL), FieldsAre(0, 0, 0)));
}

TEST_F(Setting, RefusesTheMethodsOfOtherTypesAndNullPointers)
{
    VARIANT_BOOL flag = 7;
    LONG number = 7;
    float real = 7;
    BSTR text = nullptr;
    FltArray floats = {};
    FltCoupleArray couples = {};
    BShortStringArray texts = {};
    ByteSafeArray bytes = {};
    const RawValues before = m_Tree.Root().Snapshot();

    for (int own = 0; own < kSetT_NumTypes; ++own)
    {
        auto traits = SettingTraitsTable[kSet_RenderState];
        traits.type = static_cast<EAudioGraphSettingType>(own);
        const auto setting = Com::Make<CCVSetting>(AudioGraphSettings::StoreContext{m_State->globalSettings}, traits);
        const auto check = [&]<class Out, class In>(int type, HRESULT (ICVSetting::*read)(Out*),
                                                    HRESULT (ICVSetting::*write)(In), Out& value) {
            SCOPED_TRACE(testing::Message() << "type " << type << " on " << own);
            EXPECT_EQ((setting.Get()->*read)(nullptr), E_POINTER);
            if (type != own)
            {
                EXPECT_EQ((setting.Get()->*read)(&value), E_UNEXPECTED);
                EXPECT_EQ((setting.Get()->*write)(value), E_UNEXPECTED);
            }
        };
        check(kSetT_Boolean, &ICVSetting::GetBoolSetting, &ICVSetting::SetBoolSetting, flag);
        check(kSetT_LongInt, &ICVSetting::GetLongSetting, &ICVSetting::SetLongSetting, number);
        check(kSetT_Float, &ICVSetting::GetFloatSetting, &ICVSetting::SetFloatSetting, real);
        check(kSetT_String, &ICVSetting::GetStringSetting, &ICVSetting::SetStringSetting, text);
        check(kSetT_FloatArray, &ICVSetting::GetFltArraySetting, &ICVSetting::SetFltArraySetting, floats);
        check(kSetT_FloatCoupleArray, &ICVSetting::GetFltCoupleArraySetting, &ICVSetting::SetFltCoupleArraySetting,
              couples);
        check(kSetT_ShortStringArray, &ICVSetting::GetStringArraySetting, &ICVSetting::SetStringArraySetting, texts);
        check(kSetT_ByteArray, &ICVSetting::GetByteArraySetting, &ICVSetting::SetByteArraySetting, bytes);
    }

    const auto name = Global(kSet_RenderManualDeviceId);
    EXPECT_EQ(name->GetBoolTraits(&flag), E_UNEXPECTED);
    EXPECT_EQ(name->GetLongTraits(&number, &number, &number), E_UNEXPECTED);
    EXPECT_EQ(name->GetFloatTraits(&real, &real, &real), E_UNEXPECTED);
    EXPECT_EQ(Global(kSet_CompressorBandNbr)->GetLongTraits(&number, &number, nullptr), E_POINTER);
    EXPECT_EQ(name->GetType(nullptr), E_POINTER);
    EXPECT_EQ(name->GetName(nullptr), E_POINTER);

    EXPECT_THAT(std::tuple(flag, number, real, text), testing::FieldsAre(7, 7, 7, nullptr));
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
}

// ---- Writing

TEST_F(Setting, AWriteIsStoredCopiedToTheStreamsOfItsProfileMarkedAndAnnounced)
{
    const RawValues otherStream = m_Tree.Stream(2).Snapshot();
    EXPECT_EQ(OfMusic(kSet_CompressorLevel)->SetFloatSetting(0.75F), S_OK);

    EXPECT_EQ(m_Tree.ProfileStore(m_Music).GetFloat(kLevel), 0.75F);
    EXPECT_EQ(InStreams(kLevel), (Floats{0.75F, {}, 0.75F}));
    Bytes marks(36);
    marks[kSet_CompressorLevel / 8] = 1 << kSet_CompressorLevel % 8;
    EXPECT_EQ(m_Tree.Stream(1).GetBytes(L"ModifiedRender"), marks);
    EXPECT_EQ(m_Tree.Stream(3).GetBytes(L"ModifiedRender"), marks);
    EXPECT_EQ(m_Tree.Stream(2).Snapshot(), otherStream);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(m_LevelChanged));
}

TEST_F(Setting, EachScopeGovernsItsOwnStreams)
{
    EXPECT_EQ(OpenSetting(Application(m_Game), kSet_RenderVolumeSupportDB)->SetFloatSetting(-6), S_OK);
    EXPECT_EQ(InStreams(L"kSet_RenderVolumeSupportDB"), (Floats{{}, -6.0F, {}}));

    EXPECT_EQ(Global(kSet_CaptureEQ31HzGainDB)->SetFloatSetting(2), S_OK);
    EXPECT_EQ(InStreams(L"kSet_CaptureEQ31HzGainDB"), Floats(3, 2.0F));

    m_Tree.Key(L"Applications").SetDword(L"UseGlobalProfile", 1);
    m_Tree.Key(L"Applications").SetGuid(L"GlobalProfileId", m_Music);
    EXPECT_EQ(OfMusic(kSet_CompressorLevel)->SetFloatSetting(1), S_OK);
    EXPECT_EQ(InStreams(kLevel), Floats(3, 1.0F));

    EXPECT_THAT(m_Client.TakeEvents(),
                ElementsAre(Event{L"ApplicationSettingChanged", m_Game, kSet_RenderVolumeSupportDB},
                            Event{L"GlobalSettingChanged", {}, kSet_CaptureEQ31HzGainDB}, m_LevelChanged));
}

TEST_F(Setting, IsAnnouncedOnlyOnceTheStreamsAreWrittenAndFree)
{
    struct Dispatcher final : AudioGraphSettings::ANotificationClient
    {
        MOCK_METHOD(void, ProfileSettingChanged, (const GUID&, EAudioGraphSetting), (override));
    };
    const auto dispatcher = std::make_shared<Dispatcher>();
    m_State->route->dispatcher = dispatcher;

    std::future<LONG> count;
    EXPECT_CALL(*dispatcher, ProfileSettingChanged).WillOnce([&] {
        EXPECT_EQ(InStreams(kLevel), (Floats{1.0F, {}, 1.0F}));
        count = std::async(std::launch::async, [&] { return Streams().GetStreamCount(kSetD_Render); });
        EXPECT_EQ(count.wait_for(kDeadline), std::future_status::ready);
    });
    EXPECT_EQ(OfMusic(kSet_CompressorLevel)->SetFloatSetting(1), S_OK);
}

TEST_F(Setting, AnUnchangedValueIsStoredAndCopiedButNotAnnounced)
{
    const auto level = OfMusic(kSet_CompressorLevel);
    EXPECT_FALSE(Announces(level->SetFloatSetting(-0.0F)));
    EXPECT_EQ(m_Tree.ProfileStore(m_Music).GetDword(kLevel), 0x80000000);
    EXPECT_EQ(m_Tree.Stream(3).GetDword(kLevel), 0x80000000);

    EXPECT_TRUE(Announces(level->SetFloatSetting(NAN)));
    EXPECT_TRUE(Announces(level->SetFloatSetting(NAN)));

    m_Tree.ProfileStore(m_Music).SetText(kLevel, L"damaged");
    EXPECT_TRUE(Announces(level->SetFloatSetting(0)));
}

TEST_F(Setting, TakesOnlyMinusOneAsTrueAndEnforcesNoRange)
{
    const auto flag = Global(kSet_RenderState);
    EXPECT_TRUE(Announces(flag->SetBoolSetting(VARIANT_TRUE)));
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_RenderState"), 1U);
    EXPECT_TRUE(Announces(flag->SetBoolSetting(1)));
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_RenderState"), 0U);

    const auto bands = Global(kSet_CompressorBandNbr);
    EXPECT_TRUE(Announces(bands->SetLongSetting(1000)));
    EXPECT_FALSE(Announces(bands->SetLongSetting(1000)));
    EXPECT_EQ(m_Tree.Stream(2).GetDword(L"kSet_CompressorBandNbr"), 1000U);
}

TEST_F(Setting, ATextIsStoredWholeButComparedOnlyToItsFirstNulAndUpTo259Characters)
{
    const auto setting = Global(kSet_RenderManualDeviceId);
    const std::wstring twoParts(L"one\0two", 7);
    const std::pair<std::wstring, bool> writes[] = {
        {L"one", true},
        {L"One", true},
        {L"one", true},
        {twoParts, false},
        {std::wstring(259, L'a'), true},
        {std::wstring(259, L'a'), false},
        {std::wstring(260, L'a'), true},
        {std::wstring(260, L'a'), true},
        {L"", true},
    };
    for (const auto& [text, changed] : writes)
    {
        EXPECT_EQ(Announces(setting->SetStringSetting(CBstr(text))), changed) << text;
        EXPECT_EQ(m_Tree.GlobalStore().GetBytes(L"kSet_RenderManualDeviceId"), BytesOf(text + L'\0'));
        EXPECT_EQ(m_Tree.Stream(2).GetBytes(L"kSet_RenderManualDeviceId"), BytesOf(text + L'\0'));
        EXPECT_EQ(Get(setting, &ICVSetting::GetStringSetting), text.c_str());
    }
    EXPECT_FALSE(Announces(setting->SetStringSetting(nullptr)));
}

TEST_F(Setting, ReadingATextFreesTheOneHandedInUnlessItFails)
{
    const auto setting = Global(kSet_RenderManualDeviceId);
    std::vector<BSTR> freed;
    const CImportHook hook(IMPORT(SysFreeString), [&](auto original, BSTR text) {
        freed.push_back(text);
        original(text);
    });
    const BSTR old = SysAllocString(L"old");
    BSTR text = old;

    m_Tree.GlobalStore().SetText(L"kSet_RenderManualDeviceIdCount", L"damaged");
    EXPECT_EQ(setting->GetStringSetting(&text), E_FAIL);
    EXPECT_EQ(text, old);

    StoreString(m_Tree.GlobalStore(), L"kSet_RenderManualDeviceId", L"new");
    EXPECT_EQ(setting->GetStringSetting(&text), S_OK);
    EXPECT_THAT(freed, ElementsAre(old));
    EXPECT_STREQ(text, L"new");
    SysFreeString(text);
}

TEST_F(Setting, AWriteThatTheStoreRefusesGoesNowhere)
{
    const auto level = OfMusic(kSet_CompressorLevel);
    m_Tree.Profile(m_Music).DeleteTree(L"Store");

    EXPECT_EQ(level->SetFloatSetting(1), E_FAIL);
    EXPECT_EQ(InStreams(kLevel), Floats(3));
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

TEST_F(Setting, AStreamThatFailsIsLoggedAndHoldsNothingUp)
{
    m_Tree.Key(L"Streams").DeleteTree(L"1");
    m_Tree.Application(L"game.exe").DeleteValue(L"ProfileId");

    const CLogCapture log;
    EXPECT_EQ(OfMusic(kSet_CompressorLevel)->SetFloatSetting(1), S_OK);
    EXPECT_EQ(log.Count(kStreamFailed), 2U);
    EXPECT_EQ(m_Tree.Stream(3).GetFloat(kLevel), 1.0F);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(m_LevelChanged));
}

TEST_F(Setting, AScopeThatCannotNameItselfKeepsTheWriteToItself)
{
    const auto ofDevice = Com::Make<CCVSetting>(
        AudioGraphSettings::StoreContext{.values = m_State->globalSettings, .route = m_State->route},
        SettingTraitsTable[kSet_UseDeviceOptimizationFilter]);
    const CLogCapture log;
    EXPECT_FALSE(Announces(ofDevice->SetBoolSetting(VARIANT_TRUE)));
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_UseDeviceOptimizationFilter"), 1U);
    EXPECT_EQ(log.Count(L"CQeltSetting::InternalWriteSetting Error on Write Setting in StreamManager object, 12"), 1U);
}

// ---- Resetting

TEST_F(Setting, ResetWritesTheScopesDefaultEvenIfReadOnlyAndIsAlwaysAnnounced)
{
    m_Tree.Profile(m_Music).SetDword(L"CanBeModified", 0);
    m_Tree.Profile(m_Music).Open(L"ResetStore").SetFloat(kLevel, 0.25F);
    const auto level = OfMusic(kSet_CompressorLevel);
    EXPECT_EQ(level->SetFloatSetting(1), E_ACCESSDENIED);
    EXPECT_EQ(level->SetLongSetting(1), E_ACCESSDENIED);
    EXPECT_THAT(m_Tree.ProfileStore(m_Music).Values(), IsEmpty());

    EXPECT_EQ(Get(level, &ICVSetting::CanBeReset), VARIANT_TRUE);
    EXPECT_EQ(level->Reset(), S_OK);
    EXPECT_EQ(level->Reset(), S_OK);
    EXPECT_EQ(m_Tree.ProfileStore(m_Music).GetFloat(kLevel), 0.25F);
    EXPECT_EQ(InStreams(kLevel), (Floats{0.25F, {}, 0.25F}));
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(m_LevelChanged, m_LevelChanged));
}

TEST_F(Setting, ResetTakesTheTablesDefaultWhereTheStoreHasNoOthers)
{
    for (const EAudioGraphSetting id : {kSet_OptimizationFilterState, kSet_CompressorBandNbr})
    {
        const AudioGraphSettings::StoreContext store = {.values = m_State->globalSettings, .canBeReset = true};
        EXPECT_EQ(Com::Make<CCVSetting>(store, SettingTraitsTable[id])->Reset(), S_OK);
    }
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_OptimizationFilterState"), 1U);
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_CompressorBandNbr"), 3U);
}

TEST_F(Setting, AResetThatIsRefusedOrHasNoDefaultChangesNothing)
{
    const auto fixed = Global(kSet_RenderState);
    m_Tree.Key(L"GlobalControl").SetDword(L"CanBeReset", 1);
    m_Tree.Profile(m_Music).DeleteTree(L"ResetStore");
    const RawValues before = m_Tree.Root().Snapshot();

    EXPECT_EQ(Get(fixed, &ICVSetting::CanBeReset), VARIANT_FALSE);
    EXPECT_EQ(fixed->Reset(), E_ACCESSDENIED);
    EXPECT_EQ(OpenSetting(Application(m_Game), kSet_RenderMute)->Reset(), E_ACCESSDENIED);
    EXPECT_EQ(Global(kSet_RenderManualDeviceId)->Reset(), E_UNEXPECTED);
    EXPECT_EQ(OfMusic(kSet_CompressorLevel)->Reset(), E_FAIL);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
}

} // namespace
} // namespace Testing
