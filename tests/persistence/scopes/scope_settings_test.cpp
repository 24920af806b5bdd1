// What the four stored scopes have in common.

#include "persistence/scopes/application_settings.h"
#include "persistence/scopes/eq_preset_settings.h"
#include "persistence/scopes/global_settings.h"
#include "persistence/scopes/profile_settings.h"
#include "tests/persistence/enabled_settings.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings;
using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

// Each test gets a new fixture, so it starts from its own tree with five objects open on it:
// global, profile, application, and one preset of each kind. If an open fails, the ASSERT in SetUp
// keeps the test body from running.
class Scopes : public testing::Test
{
protected:
    void SetUp() override
    {
        // The presets must be in the tree before they are opened below. Rock exists only as a
        // render preset and Voice only as a capture preset, which the test of names relies on.
        m_Tree.AddEqPreset(L"Rock", {});
        m_Tree.AddEqPreset(L"Voice", {}, /*capture=*/true);
        ASSERT_EQ(m_Global.Open(), kErr_None);
        ASSERT_EQ(m_Profile.OpenDefault(), kErr_None);
        ASSERT_EQ(m_Application.Open(L"Default"), kErr_None);
        ASSERT_EQ(m_RenderPreset.Open(L"Rock", EEqKind::Render), kErr_None);
        ASSERT_EQ(m_CapturePreset.Open(L"Voice", EEqKind::Capture), kErr_None);
    }

    // The tree has to be declared first: the members below take its product id in their
    // initialisers, and they are destroyed before it.
    const CSettingsTree m_Tree;
    CGlobalSettings m_Global{m_Tree.ProductId()};
    CProfileSettings m_Profile{m_Tree.ProductId()};
    CApplicationSettings m_Application{m_Tree.ProductId()};
    CEqPresetSettings m_RenderPreset{m_Tree.ProductId()};
    CEqPresetSettings m_CapturePreset{m_Tree.ProductId()};
};

TEST_F(Scopes, EachKeepsItsValuesInItsOwnKeyWhileItIsOpen)
{
    // Each scope is paired with a raw key at the place where its values belong, so that reads and
    // writes can be checked without going through the scope itself.
    const std::pair<ASettings&, CRawKey> cases[] = {
        {m_Global, m_Tree.GlobalStore()},
        {m_Profile, m_Tree.ProfileStore(m_Tree.DefaultProfile())},
        {m_Application, m_Tree.Application(L"Default").Open(L"Store")},
        {m_RenderPreset, m_Tree.Key(L"EqPresets\\Rock")},
        {m_CapturePreset, m_Tree.Key(L"CaptureEqPresets\\Voice")},
    };
    float gain = 0;
    for (const auto& [scope, key] : cases)
    {
        EXPECT_EQ(scope.WriteSetting(kSet_EQ31HzGainDB, 3.0f), kErr_None);
        EXPECT_EQ(key.GetFloat(L"kSet_EQ31HzGainDB"), 3);
        // A write to one of these scopes stores the value alone. Unlike a stream's key, theirs
        // gets no set of marks.
        EXPECT_FALSE(key.HasValue(L"ModifiedRender"));
        // The value changes from 3 to 4 behind the scope's back. Reading 4 shows that the scope
        // goes to the registry and does not answer from its own last write.
        key.SetFloat(L"kSet_EQ31HzGainDB", 4);
        EXPECT_EQ(scope.ReadSetting(kSet_EQ31HzGainDB, gain), kErr_None);
        EXPECT_EQ(gain, 4);
    }

    // The values stay in the registry after Close, so the refusals below come from the closed
    // objects and not from absent data.
    m_Global.Close();
    m_Profile.Close();
    m_Application.Close();
    m_RenderPreset.Close();
    m_CapturePreset.Close();
    for (const auto& [scope, key] : cases)
    {
        EXPECT_EQ(scope.ReadSetting(kSet_EQ31HzGainDB, gain), kErr_InvalidOperation);
    }
}

TEST_F(Scopes, EachListsItsOwnSettings)
{
    // Builds the ids first + 0 to first + 9, which relies on the ten bands of a kind being
    // consecutive in the enumeration.
    const auto bands = [](EAudioGraphSetting first) {
        std::vector<EAudioGraphSetting> ids;
        for (int band = 0; band < 10; ++band)
        {
            ids.push_back(static_cast<EAudioGraphSetting>(first + band));
        }
        return ids;
    };
    const struct
    {
        ASettings& scope;
        std::vector<EAudioGraphSetting> expected;
        // What GetSetting returns for an index equal to the count, for example index 10 of a
        // preset's ten bands.
        EErrorCode pastTheEnd;
        // Whether a list that is too short still receives entries before the call reports
        // kErr_OutOfBounds.
        bool fillsAShortList;
    } cases[] = {
        {m_Global, EnabledSettingsOf(kSetS_Global), kErr_NotFound, true},
        {m_Profile, EnabledSettingsOf(kSetS_Profile), kErr_NotFound, true},
        {m_Application, EnabledSettingsOf(kSetS_Application), kErr_NotFound, true},
        {m_RenderPreset, bands(kSet_EQ31HzGainDB), kErr_OutOfBounds, false},
        {m_CapturePreset, bands(kSet_CaptureEQ31HzGainDB), kErr_OutOfBounds, false},
    };
    for (const auto& [scope, expected, pastTheEnd, fillsAShortList] : cases)
    {
        SCOPED_TRACE(expected.front());
        const std::size_t count = expected.size();
        // The list is filled with kSet_NumSettings, which is no setting, so that entries the call
        // has not touched can be told apart.
        std::vector<EAudioGraphSetting> ids(count, kSet_NumSettings);
        std::size_t listed = 0;
        // The list is one entry too short: a preset gets room for 9 of its 10 bands. The full
        // count must come back even on this failure, so that a caller can size its next attempt,
        // and the tenth entry must stay untouched.
        EXPECT_EQ(scope.GetSettingsList(std::span(ids).first(count - 1), listed), kErr_OutOfBounds);
        EXPECT_EQ(listed, count);
        EXPECT_EQ(ids.front() != kSet_NumSettings, fillsAShortList);
        EXPECT_EQ(ids.back(), kSet_NumSettings);

        EXPECT_EQ(scope.GetSettingsList(ids, listed), kErr_None);
        EXPECT_EQ(ids, expected);

        EAudioGraphSetting id = {};
        EXPECT_EQ(scope.GetSetting(count - 1, id), kErr_None);
        EXPECT_EQ(id, expected.back());
        EXPECT_EQ(scope.GetSetting(count, id), pastTheEnd);
    }
}

TEST_F(Scopes, ASettingIsPresentInItsScopeEvenIfItIsDisabled)
{
    const std::tuple<ASettings&, EAudioGraphSetting, bool> cases[] = {
        {m_Global, kSet_BeamFormingState, true},     {m_Global, kSet_RenderMute, false},
        {m_Profile, kSet_SourceAudioMaskMode, true}, {m_Application, kSet_RenderMute, true},
        {m_RenderPreset, kSet_EQ16kHzGainDB, true},  {m_CapturePreset, kSet_EQ16kHzGainDB, false},
        {m_RenderPreset, kSet_NumSettings, false},   {m_CapturePreset, kSet_CaptureEQ31HzGainDB, true},
    };
    for (const auto& [scope, id, expected] : cases)
    {
        // Starts as the opposite of the expected answer, so a call that succeeds without setting
        // it fails the check.
        bool present = !expected;
        EXPECT_EQ(scope.IsSettingPresent(id, present), kErr_None);
        EXPECT_EQ(present, expected) << id;
    }
    // A profile refuses kSet_NumSettings as a parameter, while the presets above accept it and
    // answer that it is not present.
    bool present = false;
    EXPECT_EQ(m_Profile.IsSettingPresent(kSet_NumSettings, present), kErr_InvalidParameter);
}

TEST_F(Scopes, ARefusalIsRecordedUnderTheNameThatTheLogsReadersKnow)
{
    CLogCapture log;
    GUID guid = {};
    EAudioGraphSetting id = {};
    std::size_t count = 0;
    EXPECT_EQ(m_Global.GetProfileGUID(guid), kErr_InvalidOperation);
    EXPECT_EQ(m_Global.Reset(), kErr_InvalidOperation);
    EXPECT_EQ(m_Global.ExportSettings(L"unused"), kErr_NotImplemented);
    // The size of the list is the first index past its end.
    EXPECT_EQ(m_Profile.GetSetting(EnabledSettingsOf(kSetS_Profile).size(), id), kErr_NotFound);
    EXPECT_EQ(m_Application.GetSettingsList({}, count), kErr_OutOfBounds);
    EXPECT_EQ(m_Application.GetDeviceGUID(guid), kErr_InvalidOperation);
    EXPECT_EQ(m_RenderPreset.GetApplicationGUID(guid), kErr_InvalidOperation);

    // Order and number of records both count. The leading number goes with the error returned
    // above: 12 with kErr_InvalidOperation, 20 with kErr_NotImplemented, 14 with kErr_NotFound, 10
    // with kErr_OutOfBounds. Two records name a class other than that of the object called,
    // ASettings and AApplicationSettings, so moving such a method between classes changes the log.
    EXPECT_THAT(log.TakeRecords(),
                testing::ElementsAre(L"12 AudioGraphSettings::Registry::CGlobalSettings::GetProfileGUID",
                                     L"12 AudioGraphSettings::Registry::CGlobalSettings::Reset",
                                     L"20 AudioGraphSettings::ASettings::ExportSettings",
                                     L"14 AudioGraphSettings::Registry::CProfileSettings::GetSetting",
                                     L"10 AudioGraphSettings::Registry::CApplicationSettings::GetSettingsList",
                                     L"12 AudioGraphSettings::AApplicationSettings::GetDeviceGUID",
                                     L"12 AudioGraphSettings::Registry::CEqPresetSettings::GetApplicationGUID"));
}

TEST_F(Scopes, ANameMustBeThatOfExactlyOneKey)
{
    const CRawKey applications = m_Tree.Key(L"Applications");
    const RawValues before = m_Tree.Root().Snapshot();
    // An empty name would mean the parent key, a backslash would reach a key further down, and 256
    // characters are one more than a registry key name may have.
    for (const std::wstring& name : {std::wstring(), std::wstring(L"Default\\Store"), std::wstring(256, L'x')})
    {
        CRegistryKey entry;
        GUID id = {};
        EXPECT_EQ(m_RenderPreset.Open(name, EEqKind::Render), kErr_InvalidParameter) << name;
        EXPECT_EQ(m_Application.Open(name), kErr_InvalidParameter) << name;
        EXPECT_EQ(CreateApplicationKey(m_Tree.ProductId(), applications.Get(), {name, name}, entry, id),
                  kErr_InvalidParameter)
            << name;
    }
    // One snapshot covers all three names and all three calls: none of the refusals may create or
    // change anything.
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);

    // Voice is in the tree, but as a capture preset, so looking for it among the render presets
    // finds nothing.
    EXPECT_EQ(m_RenderPreset.Open(L"Voice", EEqKind::Render), kErr_NotFound);
    EXPECT_EQ(m_RenderPreset.Open(L"Rock", EEqKind::None), kErr_InvalidParameter);
    // The object still answers with the preset opened in SetUp: a failed Open does not replace the
    // name.
    EXPECT_EQ(m_RenderPreset.GetName(), L"Rock");
}

TEST(EqBands, EachKindHasTenBandsFromTheLowestFrequencyAndNoOthers)
{
    // Valid bands run from 0 to 9, and band 3 is the 250 Hz one. A band outside that range, the
    // kind None or a value that is no kind yields kSet_NumSettings, not an error.
    const std::tuple<int, EEqKind, EAudioGraphSetting> cases[] = {
        {0, EEqKind::Render, kSet_EQ31HzGainDB},
        {3, EEqKind::Render, kSet_EQ250HzGainDB},
        {9, EEqKind::Render, kSet_EQ16kHzGainDB},
        {0, EEqKind::Capture, kSet_CaptureEQ31HzGainDB},
        {3, EEqKind::Capture, kSet_CaptureEQ250HzGainDB},
        {9, EEqKind::Capture, kSet_CaptureEQ16kHzGainDB},
        {10, EEqKind::Render, kSet_NumSettings},
        {-1, EEqKind::Capture, kSet_NumSettings},
        {0, EEqKind::None, kSet_NumSettings},
        {0, static_cast<EEqKind>(-1), kSet_NumSettings},
    };
    for (const auto& [band, kind, setting] : cases)
    {
        EXPECT_EQ(GetEqBandSetting(band, kind), setting) << band << ", " << static_cast<int>(kind);
    }
}

} // namespace
} // namespace Testing
