/*
 * Follows equalizer presets from the registry into lists, through editing, and on to the bands of
 * a profile or of global capture. Presets are written raw or through the preset manager, while
 * applying and recognising them goes through a profile or the capture equalizer. A list is built
 * at Load and stays as it was until the next one, whereas the manager opens new presets at once.
 * Import hooks deny single registry calls for as long as they live, to show what a failure leaves
 * behind.
 */
#include "tests/automation/loaded_product.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"

namespace Testing
{
namespace
{

using AudioGraphSettings::CEqPresetManager;
using Names = std::vector<std::optional<std::wstring>>;

// Each band has its own gain, so a swapped or shifted band shows.
constexpr EqGains kRising = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Differs from every gain that the tests store, so a missing band is not mistaken for a flat one.
constexpr float kAbsent = -99;

EqGains GainsIn(const CRawKey& key, bool capture = false)
{
    EqGains gains = {};
    for (std::size_t band = 0; band < gains.size(); ++band)
    {
        gains[band] = key.GetFloat(EqBandName(band, capture)).value_or(kAbsent);
    }
    return gains;
}

// RisingBut(2, kAbsent) gives 1, 2, -99, 4 and so on up to 10.
EqGains RisingBut(std::size_t band, float gain)
{
    EqGains gains = kRising;
    gains.at(band) = gain;
    return gains;
}

// While the hook lives, no key of that name opens.
CImportHook DenyKey(std::wstring denied)
{
    // Compares the name exactly as the caller passes it, case included, so a longer path that ends
    // in it still opens. The name is captured by value because the hook outlives this function.
    return {IMPORT(RegOpenKeyExW), [denied](auto original, HKEY parent, LPCWSTR name, auto... rest) {
                return name && name == denied ? ERROR_ACCESS_DENIED : original(parent, name, rest...);
            }};
}

class EqPresets : public ThreeStreams
{
protected:
    Names Listed() const
    {
        const auto profile = Profile(m_Music);
        Names names(Get(profile, &ICVProfile::GetEqPresetCount));
        for (LONG index = 0; auto& name : names)
        {
            name = Get(profile, &ICVProfile::GetEqPresetName, index++);
        }
        return names;
    }

    // Asks the manager, not the list, and drops the store again at once.
    bool CanOpen(const wchar_t* name) const
    {
        ComPtr<ICVStore> store;
        return m_State->eqPresets->OpenEqPresetStore(name, store.GetAddressOf()) == kErr_None;
    }

    HRESULT Apply(const wchar_t* name) const { return Profile(m_Music)->SetCurrentEqPreset(CBstr(name)); }
    std::optional<std::wstring> Current() const { return Get(Profile(m_Music), &ICVProfile::GetCurrentEqPreset); }

    const CRawKey m_Rock = m_Tree.AddEqPreset(L"Rock", kRising);
    const CRawKey m_Store = m_Tree.ProfileStore(m_Music);
};

// ---- Lists

TEST_F(EqPresets, OneThatDoesNotOpenIsLeftOutEvenIfItComesLast)
{
    m_Tree.AddEqPreset(L"Jazz", {});
    m_Tree.AddEqPreset(L"Techno", {});
    for (const auto& [denied, others] :
         {std::pair(L"Rock", Names{L"Jazz", L"Techno"}), {L"Techno", {L"Jazz", L"Rock"}}})
    {
        // Rock lies between the other two and Techno at the end, so both a gap and a short tail
        // are tried. The hook has to live through the checks, as CanOpen relies on it too.
        const CImportHook hook = DenyKey(denied);
        Load();
        EXPECT_EQ(Listed(), others);
        EXPECT_FALSE(CanOpen(denied));
        EXPECT_TRUE(CanOpen(L"Jazz"));
    }
}

TEST_F(EqPresets, AListLacksNoneThatStaysWhileAPeerDeletesAnother)
{
    // A peer's preset goes while the list is walked past it, which moves those behind it one index down.
    m_Tree.AddEqPreset(L"Jazz", {});
    m_Tree.AddEqPreset(L"A peer's", {});
    const CRawKey presets = m_Tree.Key(L"EqPresets");
    bool deleted = false;
    const CImportHook hook(IMPORT(RegEnumKeyW), [&](auto original, HKEY key, DWORD index, LPWSTR name, DWORD size) {
        // The order is A peer's, Jazz, Rock. When index 1 is asked for, the first goes, so Jazz
        // moves to 0 and index 1 yields Rock. A walk that simply went on would miss Jazz.
        wchar_t first[MAX_PATH] = {};
        if (!deleted && index == 1 && original(key, 0, first, MAX_PATH) == ERROR_SUCCESS &&
            std::wstring_view(first) == L"A peer's")
        {
            // Set before the deletion, so that it happens once and a repeated walk finds a steady
            // key.
            deleted = true;
            presets.DeleteTree(first);
        }
        return original(key, index, name, size);
    });
    Load();
    // Without this the test could pass although the deletion never took place.
    EXPECT_TRUE(deleted);
    EXPECT_EQ(Listed(), (Names{L"Jazz", L"Rock"}));
}

TEST_F(EqPresets, AListRefusesABadIndexOrPointer)
{
    const auto profile = Profile(m_Music);
    CBstr name;
    EXPECT_EQ(profile->GetEqPresetName(-1, name.Out()), TYPE_E_BUFFERTOOSMALL);
    // The list holds only Rock, so 1 is just past its end. It gets the same error as -1.
    EXPECT_EQ(profile->GetEqPresetName(1, name.Out()), TYPE_E_BUFFERTOOSMALL);
    EXPECT_EQ(profile->GetEqPresetName(0, nullptr), E_POINTER);
    EXPECT_EQ(profile->GetCurrentEqPreset(nullptr), E_POINTER);
    EXPECT_EQ(profile->GetEqPresetCount(nullptr), E_UNEXPECTED);
}

TEST_F(EqPresets, AListMakesItsKeyIfThatIsMissingButTheManagerDoesNot)
{
    m_Tree.Root().DeleteTree(L"EqPresets");
    m_Tree.Root().DeleteTree(L"CaptureEqPresets");
    std::unique_ptr<CEqPresetManager> manager;
    // The manager only opens the keys. It reports their absence and hands out no object, while the
    // Load below makes both of them, and makes them permanent.
    EXPECT_EQ(CEqPresetManager::Initialize(m_Tree.ProductId(), manager), kErr_NotFound);
    EXPECT_EQ(manager, nullptr);

    Load();
    for (const wchar_t* name : {L"EqPresets", L"CaptureEqPresets"})
    {
        ASSERT_TRUE(m_Tree.Key(name)) << name;
        EXPECT_FALSE(m_Tree.Key(name).IsVolatile()) << name;
    }
}

// ---- Adding and editing

TEST_F(EqPresets, ANewOneIsFlatCanBeEditedAtOnceAndIsInLaterListsOnly)
{
    EXPECT_EQ(m_State->eqPresets->AddEqPreset(L"Mine"), kErr_None);
    const CRawKey key = m_Tree.Key(L"EqPresets\\Mine");
    EXPECT_EQ(GainsIn(key), EqGains{});
    EXPECT_FALSE(key.IsVolatile());

    // The manager finds a preset in any case of its letters; applying one, further down, does not.
    const auto store = Get(m_State->eqPresets, &CEqPresetManager::OpenEqPresetStore, L"mINE");
    EXPECT_EQ(Get(store, &ICVStore::GetSettingCount), 10);
    EXPECT_EQ(OpenSetting(store, kSet_EQ62HzGainDB)->SetFloatSetting(3), S_OK);
    // A preset's store takes new gains, but can neither be reset nor filled from a file.
    EXPECT_EQ(OpenSetting(store, kSet_EQ62HzGainDB)->Reset(), E_ACCESSDENIED);
    EXPECT_EQ(store->ImportFromFile(nullptr), E_FAIL);
    // Band 1 is the one for 62 Hz; the other nine stay at zero.
    EXPECT_EQ(GainsIn(key), (EqGains{0, 3}));
    // Editing a preset touches no stream and sends no event, as only applying it does.
    EXPECT_EQ(InStreams(EqBandName(1)), Floats(3));
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());

    EXPECT_THAT(Listed(), ElementsAre(L"Rock"));
    Load();
    EXPECT_THAT(Listed(), ElementsAre(L"Mine", L"Rock"));
}

TEST_F(EqPresets, AddingAnExistingNameFlattensItAndADeletedOneIsMadeAnew)
{
    EXPECT_EQ(m_State->eqPresets->AddEqPreset(L"ROCK"), kErr_None);
    EXPECT_EQ(GainsIn(m_Rock), EqGains{});

    // The key goes behind the manager's back. A new add has to yield a store that can be written,
    // not one bound to the deleted key.
    m_Tree.Key(L"EqPresets").DeleteTree(L"Rock");
    EXPECT_EQ(m_State->eqPresets->AddEqPreset(L"Rock"), kErr_None);
    const auto store = Get(m_State->eqPresets, &CEqPresetManager::OpenEqPresetStore, L"Rock");
    EXPECT_EQ(OpenSetting(store, kSet_EQ31HzGainDB)->SetFloatSetting(3), S_OK);
}

TEST_F(EqPresets, AnAddThatFailsSaysSoAndLeavesNoNewPreset)
{
    CEqPresetManager& manager = *m_State->eqPresets;
    const RawValues before = m_Tree.Root().Snapshot();
    // Empty, with a separator that would make a nested key, and one character over the registry's
    // limit of 255 for a key name.
    for (const std::wstring& name : {std::wstring(), std::wstring(L"Rock\\Soft"), std::wstring(256, L'a')})
    {
        EXPECT_EQ(manager.AddEqPreset(name), kErr_InvalidParameter) << name;
    }
    {
        const CImportHook hook(IMPORT(RegCreateKeyExW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ(manager.AddEqPreset(L"Mine"), kErr_CannotOpen);
    }
    {
        // Here creating the key is not denied, only opening it by name.
        const CImportHook hook = DenyKey(L"Mine");
        EXPECT_EQ(manager.AddEqPreset(L"Mine"), kErr_CannotOpen);
    }
    // The failure comes at band 4, when the key exists already, so the add has to remove it again
    // for the snapshots to match.
    const CImportHook hook = FailWrites({{EqBandName(4), ERROR_ACCESS_DENIED}});
    EXPECT_EQ(manager.AddEqPreset(L"Mine"), kErr_CannotWrite);
    EXPECT_FALSE(CanOpen(L"Mine"));
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);

    // A preset that was there before is kept when flattening it fails; only a new one is removed.
    EXPECT_EQ(manager.AddEqPreset(L"Rock"), kErr_CannotWrite);
    EXPECT_TRUE(m_Tree.Key(L"EqPresets\\Rock"));
}

// ---- Applying and recognising

TEST_F(EqPresets, ApplyingWritesEachBandAsAClientWould)
{
    // The case has to match exactly here.
    EXPECT_EQ(Apply(L"rock"), E_FAIL);
    EXPECT_EQ(Profile(m_Music)->SetCurrentEqPreset(nullptr), E_FAIL);
    EXPECT_EQ(Current(), std::nullopt);

    EXPECT_EQ(Apply(L"Rock"), S_OK);
    EXPECT_EQ(GainsIn(m_Store), kRising);
    // The third stream runs under this profile, so the gains reach it as well.
    EXPECT_EQ(GainsIn(m_Tree.Stream(3)), kRising);
    EXPECT_EQ(Current(), L"Rock");
    std::vector<Event> expected;
    // Relies on the ten band IDs being consecutive. One event is expected for each band, in band
    // order.
    for (DWORD id = kSet_EQ31HzGainDB; id <= kSet_EQ16kHzGainDB; ++id)
    {
        expected.push_back({L"ProfileSettingChanged", m_Music, id});
    }
    EXPECT_EQ(m_Client.TakeEvents(), expected);
}

TEST_F(EqPresets, ThoseForCaptureWorkOnTheGlobalCaptureBands)
{
    m_Tree.AddEqPreset(L"Voice", kRising, /*capture=*/true);
    Load();
    // Presets for capture form a list of their own, in which Rock does not exist.
    EXPECT_EQ(m_State->captureEqualizer.SetCurrentEqPreset(L"Rock"), kErr_NotFound);
    EXPECT_EQ(m_State->captureEqualizer.SetCurrentEqPreset(L"Voice"), kErr_None);
    EXPECT_EQ(GainsIn(m_Tree.GlobalStore(), /*capture=*/true), kRising);

    const wchar_t* name = nullptr;
    EXPECT_EQ(m_State->captureEqualizer.GetCurrentEqPreset(name), kErr_None);
    EXPECT_STREQ(name, L"Voice");
}

TEST_F(EqPresets, TheFirstWithinAHundredthInEveryBandIsRecognised)
{
    // Has the same gains and follows Rock in the list, so Rock is reported even after this one is
    // applied.
    m_Tree.AddEqPreset(L"Rock too", kRising);
    Load();
    // The preset's last gain is 10: a difference of 0.005 matches and 0.02 does not, in either
    // direction. NAN matches nothing.
    const std::pair<float, bool> lastGains[] = {
        {10.005F, true}, {9.995F, true}, {10.02F, false}, {9.98F, false}, {NAN, false}};
    ASSERT_EQ(Apply(L"Rock too"), S_OK);
    for (const auto& [gain, matches] : lastGains)
    {
        m_Store.SetFloat(EqBandName(9), gain);
        EXPECT_EQ(Current(), matches ? std::optional(L"Rock") : std::nullopt) << gain;
    }

    // A damaged band in the profile makes the call fail, whereas gains that merely match no preset
    // give a success without a name.
    m_Store.SetText(EqBandName(9), L"damaged");
    const CLogCapture log;
    EXPECT_EQ(Profile(m_Music)->GetCurrentEqPreset(CBstr().Out()), E_FAIL);
    EXPECT_TRUE(log.Has(L"Error 6 ", L"AudioGraphSettings::CEqSettingsWrapper::GetCurrentEqPreset"));
}

TEST_F(EqPresets, AGainThatCannotBeReadIsNeitherAppliedNorMatched)
{
    m_Rock.SetText(EqBandName(4), L"damaged");
    // The call fails, yet the nine readable bands are written; only band 4 is left out.
    EXPECT_EQ(Apply(L"Rock"), E_FAIL);
    EXPECT_EQ(GainsIn(m_Store), RisingBut(4, kAbsent));

    // Neither zero nor the gain of the band before stands in for it.
    for (const float gain : {0.0F, kRising[3]})
    {
        m_Store.SetFloat(EqBandName(4), gain);
        EXPECT_EQ(Current(), std::nullopt) << gain;
    }
}

TEST_F(EqPresets, ABandThatCannotBeWrittenFailsTheCallButNotTheOtherBands)
{
    const CLogCapture log;
    {
        // Band 2 is refused, but the loop goes on to the later bands and the error is returned at
        // the end.
        const CImportHook hook = FailWrites({{EqBandName(2), ERROR_ACCESS_DENIED}});
        EXPECT_EQ(Apply(L"Rock"), E_FAIL);
    }
    EXPECT_TRUE(log.Has(L"Error 7 ", L"AudioGraphSettings::CEqSettingsWrapper::SetCurrentEqPreset"));
    EXPECT_EQ(GainsIn(m_Store), RisingBut(2, kAbsent));

    // The hook is gone by now, so band 2 could be written. That it stays absent shows that a
    // profile locked against changes takes no band at all.
    m_Tree.Profile(m_Music).SetDword(L"CanBeModified", 0);
    Load();
    EXPECT_EQ(Apply(L"Rock"), E_FAIL);
    EXPECT_EQ(GainsIn(m_Store), RisingBut(2, kAbsent));
}

} // namespace
} // namespace Testing
