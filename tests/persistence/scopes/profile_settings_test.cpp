/*
 * Takes one profile through opening, naming, export, import, duplication and reset, and checks the
 * registry keys behind it. The fixture adds the profile "Music", gives its two stores different
 * values and opens it, so a test can tell which store a result came from. Many tests then break
 * something beneath the open object, such as a missing key, a denied write or a link in the path,
 * and compare the stored values to see that a failed operation left them alone.
 */
#include "persistence/scopes/profile_settings.h"

#include "tests/persistence/enabled_settings.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/planted_link.h"
#include "tests/support/settings_tree.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings::Registry;
using testing::HasSubstr;

namespace Testing
{
namespace
{

class ProfileSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The same gain is 1.5 here and -3 in the reset store, which shows later which of the two
        // was copied.
        m_Store.SetFloat(L"kSet_EQ31HzGainDB", 1.5);
        m_Store.SetDword(L"kSet_CompressorState", 1);
        m_Store.SetDword(L"kSet_ReverbFilterId", 4);
        m_ResetStore.SetFloat(L"kSet_EQ31HzGainDB", -3);
        ASSERT_EQ(m_Profile.Open(m_Id), kErr_None);
    }

    const CSettingsTree m_Tree;
    // The order of these members is part of the setup: the id needs the tree, the key needs the
    // id, and both stores need the key.
    const GUID m_Id = m_Tree.AddProfile(L"Music");
    const CRawKey m_Key = m_Tree.Profile(m_Id);
    const CRawKey m_Store = m_Key.Open(L"Store");
    const CRawKey m_ResetStore = m_Key.Open(L"ResetStore");
    const CTemporaryFile m_File;
    CProfileSettings m_Profile{m_Tree.ProductId()};
};

TEST_F(ProfileSettings, OpensOnlyAWholeProfileAndOtherwiseStaysAsItWas)
{
    // Each profile lacks one of its stores. The GUID is checked after all the failed attempts, and
    // must still be that of the profile opened in SetUp.
    for (const wchar_t* missing : {L"Store", L"ResetStore"})
    {
        const GUID id = m_Tree.AddProfile(L"Broken");
        m_Tree.Profile(id).DeleteTree(missing);
        EXPECT_EQ(m_Profile.Open(id), kErr_NotFound) << missing;
    }
    m_Tree.Key(L"Profiles").DeleteValue(L"DefaultProfileID");
    EXPECT_EQ(m_Profile.OpenDefault(), kErr_NotFound);
    EXPECT_EQ(m_Profile.GetGUID(), m_Id);

    // DefaultProfileID is still missing here, so OpenDefault now falls back to the profile under
    // the zero GUID, which did not exist at the failed attempt above.
    m_Tree.AddProfile(L"Stand-in", GUID{});
    EXPECT_EQ(m_Profile.OpenDefault(), kErr_None);
    EXPECT_EQ(m_Profile.GetGUID(), GUID{});
}

TEST_F(ProfileSettings, TheNameAndEachFlagHaveAValueOfTheirOwn)
{
    std::wstring name;
    EXPECT_EQ(m_Profile.SetName(L"Films"), kErr_None);
    EXPECT_EQ(m_Key.GetText(L"Name"), L"Films");
    EXPECT_EQ(m_Profile.GetName(name), kErr_None);
    EXPECT_EQ(name, L"Films");

    // One flag is zero, one keeps the value the profile was made with, and one is missing, so a
    // getter that read another flag's value would show. A missing flag is an error, not a default.
    m_Key.SetDword(L"CanBeDeleted", 0);
    m_Key.DeleteValue(L"CanBeReset");
    bool allowed = true;
    EXPECT_EQ(m_Profile.CanBeDeleted(allowed), kErr_None);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(m_Profile.CanBeModified(allowed), kErr_None);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(m_Profile.CanBeReset(allowed), kErr_NotFound);
}

TEST_F(ProfileSettings, ADeletedProfileIsNotExportedAsAnEmptyOne)
{
    // Earlier content shows that a failed export neither empties nor replaces the file.
    m_File.Write("a good file");
    m_Tree.Key(L"Profiles").DeleteTree(GuidText(m_Id));
    EXPECT_EQ(m_Profile.ExportSettings(m_File.Path()), kErr_Unavailable);
    EXPECT_EQ(m_File.Read(), "a good file");
}

TEST_F(ProfileSettings, AnImportPutsTheExportedValuesIntoBothStores)
{
    ASSERT_EQ(m_Profile.ExportSettings(m_File.Path()), kErr_None);
    EXPECT_THAT(m_File.Read(), testing::Not(HasSubstr("<Data")));
    ASSERT_EQ(m_Profile.ExportSettingsWithId(m_File.Path()), kErr_None);
    const std::wstring id = GuidText(m_Id);
    EXPECT_THAT(m_File.Read(), HasSubstr("<ID>\n            <Value>" + std::string(id.begin(), id.end()) + "</Value>"));

    const CRawKey other = m_Tree.Profile(m_Tree.DefaultProfile());
    // The exported profile has no such value, so the stores match afterwards only if the import
    // clears old values instead of merging.
    other.Open(L"Store").SetDword(L"kSet_EQState", 1);
    other.Open(L"ResetStore").SetDword(L"kSet_EQState", 1);
    // The file carries the id of "Music", but the import goes to the profile that is open, here
    // the default one.
    ASSERT_EQ(m_Profile.OpenDefault(), kErr_None);
    EXPECT_EQ(m_Profile.ImportSettings(m_File.Path()), kErr_None);
    EXPECT_EQ(other.Open(L"Store").Values(), m_Store.Values());
    // Both stores receive what was exported from the store, so the gain in the reset store is 1.5
    // and not the -3 of the source's reset store.
    EXPECT_EQ(other.Open(L"ResetStore").Values(), m_Store.Values());
}

TEST_F(ProfileSettings, AnImportThatCannotFinishDoesNotEmptyTheStore)
{
    const RawValues before = m_Store.Values();
    // Nothing has been written to the file yet, so reading it fails before the stores matter.
    EXPECT_EQ(m_Profile.ImportSettings(m_File.Path()), kErr_CannotRead);

    m_File.Write("<Root><Settings /></Root>");
    // The file is readable but holds no settings, so an import that emptied the store before it
    // looked for the reset store would lose the values.
    m_Key.DeleteTree(L"ResetStore");
    const CLogCapture log;
    EXPECT_EQ(m_Profile.ImportSettings(m_File.Path()), kErr_NotFound);
    EXPECT_TRUE(log.Has(L"Error 14", L" in function Win32Helper::RegistryHelper::OpenSubKey: ResetStore"));
    EXPECT_EQ(m_Store.Values(), before);
}

// A link at any key on the way from the root to the stores, there when the profile opens, and leading to the tree that
// it replaces: the profile opens through it, but its import empties nothing there.
TEST_F(ProfileSettings, AnImportEmptiesNothingThatALinkOnTheWayToItsStoresLeadsTo)
{
    ASSERT_EQ(m_Profile.ExportSettings(m_File.Path()), kErr_None);
    const GUID id = NewGuid();
    const std::wstring profile = L"Profiles\\" + GuidText(id);
    // Covers the key of all profiles, the key of this profile and each of its stores, as a parent
    // path and the name that the link takes over.
    const std::pair<std::wstring, std::wstring> links[] = {
        {L"", L"Profiles"}, {L"Profiles", GuidText(id)}, {profile, L"Store"}, {profile, L"ResetStore"}};
    for (const auto& [parent, name] : links)
    {
        SCOPED_TRACE(testing::PrintToString(name));
        const CSettingsTree tree;
        tree.AddProfile(L"Theirs", id);
        // A value and a subkey in each store would both be lost if the import emptied a store
        // through the link.
        for (const wchar_t* store : {L"Store", L"ResetStore"})
        {
            const CRawKey key = tree.Key(profile).Open(store);
            key.SetDword(L"kSet_EQState", 1);
            key.Create(L"Below").SetDword(L"kSet_EQState", 1);
        }
        const CPlantedLink link(tree.Key(parent), name, CPlantedLink::ETarget::Moved);

        CProfileSettings settings{tree.ProductId()};
        // The profile opens through the link, so only the check made during the import can stop
        // it.
        ASSERT_EQ(settings.Open(id), kErr_None);
        EXPECT_EQ(RunStoppedByLink(link, tree.Root(), [&] { return settings.ImportSettings(m_File.Path()); }),
                  kErr_CannotOpen);
    }
}

TEST_F(ProfileSettings, ADuplicateAllowsEverythingAndResetsToThePresentValues)
{
    // Of the 300 characters 254 are kept; with the 5 of "_copy" and the terminator that makes 260.
    const std::wstring name(300, L'n');
    m_Key.SetText(L"Name", name);
    m_Key.SetDword(L"CanBeDeleted", 0);
    GUID copyId = {};
    ASSERT_EQ(m_Profile.Duplicate(copyId), kErr_None);

    const CRawKey copy = m_Tree.Profile(copyId);
    // A newly added profile with the expected name serves as the model. The source forbids
    // deletion, so a copied flag would make the two differ.
    EXPECT_EQ(copy.Values(), m_Tree.Profile(m_Tree.AddProfile(name.substr(0, 254) + L"_copy")).Values());
    EXPECT_EQ(copy.Open(L"Store").Values(), m_Store.Values());
    // The copy resets to the source's present values: its reset store has the gain 1.5, not -3.
    EXPECT_EQ(copy.Open(L"ResetStore").Values(), m_Store.Values());

    // A missing name does not stop the duplication; the copy is then called by the suffix alone.
    m_Key.DeleteValue(L"Name");
    ASSERT_EQ(m_Profile.Duplicate(copyId), kErr_None);
    EXPECT_EQ(m_Tree.Profile(copyId).GetText(L"Name"), L"_copy");
}

TEST_F(ProfileSettings, ACopysNameIsCutToFitWithItsTerminatorIn260Characters)
{
    // One character outside the basic plane, which takes two wchar_t units on Windows.
    const std::wstring pair = L"\U0001F3B5";
    // A name keeps at most 254 units. In the third case the cut would fall between the halves of
    // the pair, at units 254 and 255, so the whole pair goes and 253 remain. In the fourth the
    // pair ends exactly at unit 254 and stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {std::wstring(254, L'n'), std::wstring(254, L'n')},
        {std::wstring(255, L'n'), std::wstring(254, L'n')},
        {std::wstring(253, L'n') + pair + L"n", std::wstring(253, L'n')},
        {std::wstring(252, L'n') + pair + L"n", std::wstring(252, L'n') + pair},
    };
    for (const auto& [name, kept] : cases)
    {
        m_Key.SetText(L"Name", name);
        GUID copyId = {};
        ASSERT_EQ(m_Profile.Duplicate(copyId), kErr_None);
        EXPECT_EQ(m_Tree.Profile(copyId).GetText(L"Name"), kept + L"_copy") << name.size();
    }
}

TEST_F(ProfileSettings, AFailedDuplicateLeavesNoKey)
{
    const RawValues before = m_Tree.Root().Snapshot();
    GUID copyId = {};
    for (const wchar_t* value : {L"Name", L"CanBeReset"})
    {
        const CImportHook hook = FailWrites({{value, ERROR_ACCESS_DENIED}});
        EXPECT_EQ(m_Profile.Duplicate(copyId), kErr_CannotWrite) << value;
    }
    // A duplicate copies two trees, one for each store. When the second copy fails, the first is
    // already in place and has to be removed too.
    for (const int failing : {1, 2})
    {
        // Declared inside the loop so that the count starts at zero for each round.
        int calls = 0;
        const CImportHook hook(IMPORT(RegCopyTreeW), [&](auto original, auto... arguments) {
            return ++calls == failing ? ERROR_ACCESS_DENIED : original(arguments...);
        });
        EXPECT_EQ(m_Profile.Duplicate(copyId), kErr_SystemError) << failing;
    }
    // One comparison of the whole tree after all failures, since a key left by any round would
    // still be in it.
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
}

TEST_F(ProfileSettings, AResetTakesTheResetStoreAndDefaultsForTheRest)
{
    const RawValues before = m_Store.Values();
    m_Key.SetDword(L"CanBeReset", 0);
    EXPECT_EQ(m_Profile.Reset(), kErr_InvalidOperation);
    EXPECT_EQ(m_Store.Values(), before);

    m_Key.SetDword(L"CanBeReset", 1);
    EXPECT_EQ(m_Profile.Reset(), kErr_None);
    EXPECT_EQ(m_Store.GetFloat(L"kSet_EQ31HzGainDB"), -3);
    // SetUp stored 1 here and put nothing for it into the reset store, so the reset returns it to
    // its default of 0.
    EXPECT_EQ(m_Store.GetDword(L"kSet_CompressorState"), 0u);
    EXPECT_EQ(m_Store.GetDword(L"kSet_StereoWideningState"), 1u);
    // The store ends with one value for each enabled profile setting, although SetUp wrote only
    // three.
    EXPECT_EQ(m_Store.Values().size(), EnabledSettingsOf(kSetS_Profile).size());

    // The reset store disappears while the profile is open. The reset must notice this before it
    // writes, so the gain stays at the -3 from the reset above.
    m_Key.DeleteTree(L"ResetStore");
    EXPECT_EQ(m_Profile.Reset(), kErr_Unavailable);
    EXPECT_EQ(m_Store.GetFloat(L"kSet_EQ31HzGainDB"), -3);
}

} // namespace
} // namespace Testing
