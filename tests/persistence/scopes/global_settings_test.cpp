/*
 * Opens, resets, exports and imports the global settings of a registry tree made for each test,
 * and compares the outcome with raw reads of that tree. SetUp opens m_Global before each test
 * body, and the body then changes keys beneath the open object. Import goes through an exchange
 * file that names a default profile; the tests follow that name into the profiles and the
 * applications that use them. Failure cases compare stored values or the presence of a file to
 * show that nothing was touched too early.
 */
#include "persistence/scopes/global_settings.h"

#include "tests/support/import_hook.h"
#include "tests/support/planted_link.h"
#include "tests/support/settings_tree.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

class GlobalSettings : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_Global.Open(), kErr_None); }

    // A file with one setting, and that text for the default profile.
    void WriteExchangeFile(const std::wstring& defaultProfile) const
    {
        // Narrows the text character by character, which is enough because the tests pass only
        // ASCII here.
        m_File.Write("<Root><Settings><kSet_CompressorBandNbr Value='5' /></Settings><Data><DefaultProfileID Value='" +
                     std::string(defaultProfile.begin(), defaultProfile.end()) + "' /></Data></Root>");
    }

    EErrorCode Import(const std::wstring& defaultProfile)
    {
        WriteExchangeFile(defaultProfile);
        return m_Global.ImportGlobalSettings(m_File.Path());
    }

    // Opened afresh at each call and not kept as a member like m_Store, because Open makes this
    // key in SetUp, after the members are built.
    CRawKey ResetStore() const { return m_Control.Open(L"ResetStore"); }
    // Empty when the entry has no ProfileId value, which differs from an entry that holds the zero
    // GUID.
    std::optional<GUID> ProfileOf(const wchar_t* exeName) const
    {
        return m_Tree.Application(exeName).GetGuid(L"ProfileId");
    }

    const CSettingsTree m_Tree;
    const CRawKey m_Control = m_Tree.Key(L"GlobalControl");
    const CRawKey m_Store = m_Tree.GlobalStore();
    const CTemporaryFile m_File;
    CGlobalSettings m_Global{m_Tree.ProductId()};
};

TEST_F(GlobalSettings, OpenMakesTheResetStoreOrDoesWithoutButNeedsTheOtherKeys)
{
    ASSERT_TRUE(ResetStore());
    EXPECT_FALSE(ResetStore().IsVolatile());
    EXPECT_TRUE(m_Global.GetResetSettings());

    m_Control.DeleteTree(L"ResetStore");
    // Permission to reset is granted, so the missing reset store is what makes GetResetSettings
    // false and Reset refuse below.
    m_Control.SetDword(L"CanBeReset", 1);
    {
        // Open cannot make the store again while key creation is denied, yet it succeeds and goes
        // on without one. The block ends the hook before the trees below are built.
        const CImportHook hook(IMPORT(RegCreateKeyExW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ(m_Global.Open(), kErr_None);
    }
    EXPECT_FALSE(m_Global.GetResetSettings());
    EXPECT_EQ(m_Global.Reset(), kErr_InvalidOperation);

    for (const wchar_t* missing : {L"GlobalControl", L"GlobalControl\\Store", L"Profiles"})
    {
        const CSettingsTree tree;
        tree.Root().DeleteTree(missing);
        EXPECT_EQ(CGlobalSettings(tree.ProductId()).Open(), kErr_NotFound) << missing;
    }
}

TEST_F(GlobalSettings, AResetCopiesTheGlobalSettings)
{
    m_Control.SetDword(L"CanBeReset", 1);
    // The test puts no band number into the reset store, so a reset has to replace this value as
    // well: 1 becomes 3.
    m_Store.SetDword(L"kSet_CompressorBandNbr", 1);
    StoreString(ResetStore(), L"kSet_RenderManualDeviceId", L"speakers");
    // This gain is a setting of profiles, not a global one, so a reset must not carry it into the
    // global store.
    ResetStore().SetFloat(L"kSet_EQ31HzGainDB", 1);

    EXPECT_EQ(m_Global.Reset(), kErr_None);
    EXPECT_EQ(m_Store.GetDword(L"kSet_CompressorBandNbr"), 3u);
    EXPECT_EQ(m_Store.GetBytes(L"kSet_RenderManualDeviceId"), BytesOf(L"speakers"));
    EXPECT_FALSE(m_Store.HasValue(L"kSet_EQ31HzGainDB"));
}

TEST_F(GlobalSettings, AnExportSetsUpAnotherInstallation)
{
    m_Store.SetFloat(L"kSet_CaptureEQ31HzGainDB", -2.5);
    // Angle brackets are markup in XML and the last character lies outside ASCII, so this text
    // survives only if the file escapes and encodes it properly.
    StoreString(m_Store, L"kSet_RenderManualDeviceId", L"{0.0.0}.<\u4e2d>");
    StoreArray(m_Store, L"kSet_ReverbFilterLeft", {0, 255, 7, 8}, 4);
    ASSERT_EQ(m_Global.ExportGlobalSettings(m_File.Path()), kErr_None);

    const CSettingsTree other;
    CGlobalSettings global(other.ProductId());
    ASSERT_EQ(global.Open(), kErr_None);
    EXPECT_EQ(global.ImportGlobalSettings(m_File.Path()), kErr_None);

    // The import fills the store and the reset store alike, both from the values the first tree
    // had in its store.
    EXPECT_EQ(other.GlobalStore().Values(), m_Store.Values());
    EXPECT_EQ(other.Key(L"GlobalControl\\ResetStore").Values(), m_Store.Values());
    EXPECT_EQ(other.Key(L"GlobalControl").GetDword(L"CanBeReset"), 1u);
    EXPECT_EQ(other.Key(L"Profiles").GetGuid(L"DefaultProfileID"), m_Tree.DefaultProfile());
}

TEST_F(GlobalSettings, WithoutADefaultProfileNoFileIsWritten)
{
    // The export has to look for the default profile before it creates the file, or a failed
    // export would leave one behind.
    m_Tree.Key(L"Profiles").DeleteValue(L"DefaultProfileID");
    EXPECT_EQ(m_Global.ExportGlobalSettings(m_File.Path()), kErr_NotFound);
    EXPECT_FALSE(m_File.Exists());
}

TEST_F(GlobalSettings, AnImportKeepsTheUsersValuesAndMovesApplicationsThatHaveNoProfile)
{
    // A store that already holds a setting is left whole by the import, so the 5 from the file
    // reaches the reset store only.
    m_Store.SetDword(L"kSet_RenderState", 1);
    const RawValues before = m_Store.Values();
    // Three cases to tell apart: a profile under the zero GUID, which the import removes, an id
    // that names no profile, and an entry without any id. The first two applications move to the
    // new default; the last gets no ProfileId.
    m_Tree.AddApplication(L"stand-in.exe", m_Tree.AddProfile(L"Stand-in", GUID{}));
    m_Tree.AddApplication(L"orphan.exe", NewGuid());
    m_Tree.Key(L"Applications").Create(L"bare.exe");
    const GUID newDefault = m_Tree.AddProfile(L"New");

    EXPECT_EQ(Import(GuidText(newDefault)), kErr_None);
    EXPECT_EQ(m_Store.Values(), before);
    EXPECT_EQ(ResetStore().GetDword(L"kSet_CompressorBandNbr"), 5u);
    EXPECT_FALSE(m_Tree.Profile(GUID{}));
    EXPECT_EQ(ProfileOf(L"stand-in.exe"), newDefault);
    EXPECT_EQ(ProfileOf(L"orphan.exe"), newDefault);
    EXPECT_EQ(ProfileOf(L"Default"), m_Tree.DefaultProfile());
    EXPECT_EQ(ProfileOf(L"bare.exe"), std::nullopt);
}

TEST_F(GlobalSettings, AnImportNeverLeavesTheInstallationWithoutItsDefaultProfile)
{
    // A successful import may delete this profile, so its survival in the snapshot shows that a
    // bad id is refused before anything is removed.
    m_Tree.AddProfile(L"Stand-in", GUID{});
    const RawValues before = m_Tree.Root().Snapshot();
    for (const wchar_t* text : {L"", L"no GUID", L"{12345678-1234-"})
    {
        EXPECT_EQ(Import(text), kErr_InvalidParameter) << text;
    }
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);

    m_File.Write("<Root><Settings /></Root>");
    EXPECT_EQ(m_Global.ImportGlobalSettings(m_File.Path()), kErr_NotFound);
    EXPECT_EQ(m_Tree.Key(L"Profiles").GetGuid(L"DefaultProfileID"), m_Tree.DefaultProfile());

    // The zero GUID is accepted as a default, and then its profile must survive, although an
    // import that names another default deletes it.
    EXPECT_EQ(Import(GuidText(GUID{})), kErr_None);
    EXPECT_EQ(m_Tree.Key(L"Profiles").GetGuid(L"DefaultProfileID"), GUID{});
    EXPECT_TRUE(m_Tree.ProfileStore(GUID{}));
}

// A link at any key on the way to what an import empties or deletes, there when the settings open, and leading to the
// tree that it replaces: the import refuses before it changes anything.
TEST_F(GlobalSettings, AnImportChangesNothingWhereALinkOnTheWayLeads)
{
    // Each pair is a parent path below the root, empty for the root itself, and the key under it
    // that a link replaces.
    const std::pair<std::wstring, std::wstring> links[] = {
        {L"", L"GlobalControl"}, {L"GlobalControl", L"Store"}, {L"GlobalControl", L"ResetStore"}, {L"", L"Profiles"}};
    for (const auto& [parent, name] : links)
    {
        SCOPED_TRACE(testing::PrintToString(name));
        const CSettingsTree tree;
        // Subkeys in both stores and a profile under the zero GUID give an import something to
        // empty or delete behind each link.
        tree.GlobalStore().Create(L"Below").SetDword(L"kSet_CompressorBandNbr", 1);
        tree.Key(L"GlobalControl").Create(L"ResetStore").Create(L"Below").SetDword(L"kSet_CompressorBandNbr", 1);
        tree.AddProfile(L"Stand-in", GUID{});
        const CPlantedLink link(tree.Key(parent), name, CPlantedLink::ETarget::Moved);

        CGlobalSettings global(tree.ProductId());
        // Opening passes through the link without error, so the refusal has to come from the
        // import itself.
        ASSERT_EQ(global.Open(), kErr_None);
        WriteExchangeFile(GuidText(tree.DefaultProfile()));
        EXPECT_EQ(RunStoppedByLink(link, tree.Root(), [&] { return global.ImportGlobalSettings(m_File.Path()); }),
                  kErr_CannotOpen);
    }
}

} // namespace
} // namespace Testing
