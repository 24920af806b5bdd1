/*
 * Creates, opens and edits application entries in a registry tree that the fixture builds for each
 * test, and judges the results mostly through raw keys instead of the code under test. Create
 * fills m_Entry and m_Id, which later checks in the same test read, so a second call replaces what
 * the first one left there. Two tests hook registry calls to force a race or a failed write; each
 * hook is a local object whose scope bounds the calls it touches.
 */
#include "persistence/scopes/application_settings.h"

#include "tests/support/failing_writes.h"
#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

class ApplicationSettings : public testing::Test
{
protected:
    EErrorCode Create(const NewApplication& application)
    {
        return CreateApplicationKey(m_Tree.ProductId(), m_Applications.Get(), application, m_Entry, m_Id);
    }

    const CSettingsTree m_Tree;
    // Built from m_Tree, so it must stay declared after it.
    const CRawKey m_Applications = m_Tree.Key(L"Applications");
    CRegistryKey m_Entry;
    GUID m_Id = {};
};

TEST_F(ApplicationSettings, ANewEntryIsWholeAndUsesTheDefaultProfile)
{
    const GUID id = NewGuid();
    ASSERT_EQ(Create({L"player.exe", L"C:\\Programs\\player.exe", true, id}), kErr_None);
    EXPECT_EQ(m_Id, id);
    // The expected entry is built in a second tree, but with the first tree's default profile, so
    // one comparison of snapshots also shows a value too many.
    const CSettingsTree model;
    model.AddApplication(L"player.exe", m_Tree.DefaultProfile(), id);
    EXPECT_EQ(m_Tree.Application(L"player.exe").Snapshot(), model.Application(L"player.exe").Snapshot());

    // With visibility and id left out, the entry gets a new id that is not zero, and no Visibility
    // value at all instead of a zero.
    ASSERT_EQ(Create({L"hidden.exe", L"hidden.exe"}), kErr_None);
    const CRawKey hidden = CRawKey::Borrow(m_Entry.Get());
    EXPECT_THAT(m_Id, testing::Not(testing::AnyOf(id, GUID{})));
    EXPECT_EQ(hidden.GetGuid(L"AppId"), m_Id);
    EXPECT_FALSE(hidden.HasValue(L"Visibility"));
}

TEST_F(ApplicationSettings, AnEntryThatExistsIsFoundAndLeftAlone)
{
    const RawValues before = m_Applications.Snapshot();
    // Registry key names ignore case, so this finds the entry "Default", and the path, visibility
    // and new id passed here have no effect.
    EXPECT_EQ(Create({L"DEFAULT", L"elsewhere", false, NewGuid()}), kErr_None);
    EXPECT_EQ(m_Id, m_Tree.DefaultApplication());
    EXPECT_EQ(m_Applications.Snapshot(), before);
}

TEST_F(ApplicationSettings, AnEntryThatAnotherProcessMakesAtTheSameMomentIsLeftToIt)
{
    // The rival key appears just before the real call runs, so that call opens it instead of
    // creating one. The entry must then stay empty, because its values are the other process's to
    // write.
    const CImportHook hook(IMPORT(RegCreateKeyExW), [&](auto original, auto... arguments) {
        m_Applications.Create(L"player.exe");
        return original(arguments...);
    });
    EXPECT_EQ(Create({L"player.exe", L"player.exe"}), kErr_AlreadyExists);
    EXPECT_TRUE(m_Entry);
    ASSERT_TRUE(m_Tree.Application(L"player.exe"));
    EXPECT_THAT(m_Tree.Application(L"player.exe").Snapshot(), testing::IsEmpty());
}

TEST_F(ApplicationSettings, AFailureLeavesNoHalfMadeEntry)
{
    // Visible on purpose: a hidden entry gets no Visibility value, so the last round below would
    // have no write to fail.
    const NewApplication application = {L"player.exe", L"player.exe", true};
    for (const wchar_t* value : {L"AppId", L"Name", L"ExeFullPath", L"ProfileId", L"Visibility"})
    {
        const CImportHook hook = FailWrites({{value, ERROR_ACCESS_DENIED}});
        EXPECT_EQ(Create(application), kErr_CannotWrite) << value;
    }
    // A default profile without its reset store makes the creation fail with kErr_NotFound. The
    // check for the key at the end also covers the rounds above.
    m_Tree.Profile(m_Tree.DefaultProfile()).DeleteTree(L"ResetStore");
    EXPECT_EQ(Create(application), kErr_NotFound);
    EXPECT_FALSE(m_Entry);
    EXPECT_FALSE(m_Tree.Application(L"player.exe"));
}

TEST_F(ApplicationSettings, ReadsAndWritesTheValuesOfItsEntry)
{
    const CRawKey entry = m_Tree.Application(L"Default");
    entry.SetText(L"Name", L"Shown");
    CApplicationSettings application(m_Tree.ProductId());
    ASSERT_EQ(application.Open(L"Default"), kErr_None);

    std::wstring name, path, icon;
    EXPECT_EQ(application.GetIconPath(icon), kErr_NotFound);
    EXPECT_EQ(application.SetIconPath(L"a.ico"), kErr_None);
    EXPECT_EQ(entry.GetText(L"IconPath"), L"a.ico");
    EXPECT_THAT(
        (std::array{application.GetName(name), application.GetExeFullPath(path), application.GetIconPath(icon)}),
        testing::Each(kErr_None));
    EXPECT_THAT((std::array{application.GetExeName(), name, path, icon}),
                testing::ElementsAre(L"Default", L"Shown", L"C:\\Programs\\Default", L"a.ico"));

    const GUID profile = NewGuid();
    EXPECT_EQ(application.SetProfileGUID(profile), kErr_None);
    EXPECT_EQ(entry.GetGuid(L"ProfileId"), profile);
    EXPECT_EQ(application.GetProfileGUID(m_Id), kErr_None);
    EXPECT_EQ(m_Id, profile);
    EXPECT_EQ(application.GetApplicationGUID(m_Id), kErr_None);
    EXPECT_EQ(m_Id, m_Tree.DefaultApplication());

    bool visible = false;
    EXPECT_EQ(application.GetVisibility(visible), kErr_None);
    EXPECT_TRUE(visible);
    // Text where a number belongs is an error, and it turns the output from true to false instead
    // of leaving it alone.
    entry.SetText(L"Visibility", L"1");
    EXPECT_EQ(application.GetVisibility(visible), kErr_InvalidParameter);
    EXPECT_FALSE(visible);

    entry.DeleteValue(L"AppId");
    EXPECT_EQ(application.Open(L"Default"), kErr_NotFound);
}

} // namespace
} // namespace Testing
