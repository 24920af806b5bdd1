/*
 * Checks the manager's list of applications against registry entries that the tests write past it.
 * A test changes the raw tree, calls Load or Reload where the manager has to take up new entries,
 * and then compares its answers with the raw values. Where profiles are replaced, the copies in
 * the streams and the events that reached the client count too.
 */
#include "tests/automation/loaded_product.h"
#include "tests/support/log_capture.h"

namespace Testing
{
namespace
{

using AudioGraphSettings::CApplicationManager;

class ApplicationManager : public ThreeStreams
{
protected:
    CApplicationManager& Manager() const { return *m_State->applications; }

    // Sized by GetCount and filled by index, so a wrong count shows as well as a wrong order.
    std::vector<std::optional<std::wstring>> Listed() const
    {
        std::vector<std::optional<std::wstring>> names(Manager().GetCount());
        for (LONG index = 0; auto& name : names)
        {
            name = Get(Get(m_State->applications, &CApplicationManager::GetApplication, index++),
                       &ICVApplication::GetExeName);
        }
        return names;
    }

    std::optional<GUID> ProfileOf(const wchar_t* exeName) const
    {
        return m_Tree.Application(exeName).GetGuid(L"ProfileId");
    }

    const CRawKey m_Key = m_Tree.Key(L"Applications");
};

TEST_F(ApplicationManager, ListsTheVisibleEntriesInTheOrderOfTheirGuids)
{
    for (const std::wstring& name : m_Key.SubKeys())
    {
        m_Key.DeleteTree(name);
    }
    // c.exe with {2, 0, 1} comes before a.exe with {1, 0, 2}, so the third field of the GUID
    // outweighs the first. b.exe shares the GUID of c.exe, and only c.exe is listed.
    m_Tree.AddApplication(L"a.exe", m_Music, {1, 0, 2, {}});
    m_Tree.AddApplication(L"b.exe", m_Music, {2, 0, 1, {}});
    m_Tree.AddApplication(L"c.exe", m_Music, {2, 0, 1, {}});
    m_Tree.AddApplication(L"hidden.exe", m_Music);
    m_Tree.Application(L"hidden.exe").SetDword(L"Visibility", 0);
    m_Tree.AddApplication(L"quiet.exe", m_Music);
    // A missing Visibility keeps an entry out of the list just as 0 does.
    m_Tree.Application(L"quiet.exe").DeleteValue(L"Visibility");
    m_Key.Create(L"damaged.exe");

    const CLogCapture log;
    EXPECT_EQ(Manager().Reload(), kErr_None);
    EXPECT_THAT(Listed(), ElementsAre(L"c.exe", L"a.exe"));
    EXPECT_EQ(
        log.Count(L"Error 12 in function CCVApplication::Uninitialize: Cannot close a profile that is not opened"), 1U);
}

TEST_F(ApplicationManager, FindsANameInEitherCaseOfTheLettersAToZ)
{
    const GUID id = m_Tree.AddApplication(L"caf\u00e9.exe", m_Music);
    Load();
    // CAF matches caf, but the accented letter has to be the same character: U+00C9 does not find
    // U+00E9 below.
    EXPECT_EQ(IdOf(Get(m_State->applications, &CApplicationManager::FindApplication, L"CAF\u00e9.EXE")), id);

    const CLogCapture log;
    ICVApplication* none = nullptr;
    EXPECT_EQ(Manager().FindApplication(L"caf\u00c9.exe", &none), kErr_NotFound);
    EXPECT_EQ(Manager().OpenApplication(NewGuid(), &none), kErr_NotFound);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(log.Has(L"Error 14 ", L"AudioGraphSettings::CApplicationManager::FindApplication"));
    EXPECT_TRUE(log.Has(L"Error 14 ", L"AudioGraphSettings::CApplicationManager::OpenApplication"));
}

TEST_F(ApplicationManager, AnAddedEntryIsListedOnceWithTheDefaultProfile)
{
    const GUID id = NewGuid();
    const auto added = Get(m_State->applications, &CApplicationManager::AddApplicationWithId, L"new.exe", id);
    // The manager hands out the very object that the add returned, without a reload.
    EXPECT_EQ(Application(id).Get(), added.Get());
    EXPECT_EQ(ProfileOf(L"new.exe"), m_Tree.DefaultProfile());

    // Starts as a valid pointer, so the null below proves that the refused call clears it.
    ICVApplication* again = added.Get();
    EXPECT_EQ(Manager().AddApplication(L"NEW.exe", &again), kErr_AlreadyExists);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(Manager().GetCount(), 4);
}

TEST_F(ApplicationManager, TheGlobalProfileIsTheDefaultUntilAnotherIsNamed)
{
    const auto globalProfile = [&] { return IdOf(Get(m_State->applications, &CApplicationManager::GetGlobalProfile)); };
    EXPECT_EQ(globalProfile(), m_Tree.DefaultProfile());

    // No Load follows, so the profile has to be found in the registry itself.
    const GUID unannounced = m_Tree.AddProfile(L"Late");
    m_Key.SetGuid(L"GlobalProfileId", unannounced);
    EXPECT_EQ(globalProfile(), unannounced);

    ICVProfile* none = nullptr;
    // Text that is no GUID counts as not found, a value of another type as an invalid parameter.
    m_Key.SetText(L"GlobalProfileId", L"no GUID");
    EXPECT_EQ(Manager().GetGlobalProfile(&none), kErr_NotFound);
    m_Key.SetDword(L"GlobalProfileId", 1);
    EXPECT_EQ(Manager().GetGlobalProfile(&none), kErr_InvalidParameter);
}

TEST_F(ApplicationManager, ThoseWhoseProfileIsGoneGetTheDefaultOne)
{
    const GUID other = m_Tree.AddProfile(L"Other");
    m_Tree.AddApplication(L"other.exe", other);
    // Names a profile that never existed. It is repaired as well, though the call below names only
    // m_Music.
    const GUID lost = m_Tree.AddApplication(L"lost.exe", NewGuid());
    m_Tree.ProfileStore(m_Tree.DefaultProfile()).SetFloat(L"kSet_CompressorLevel", 0.5F);
    Load();
    m_Tree.Key(L"Profiles").DeleteTree(GuidText(m_Music));

    EXPECT_EQ(Manager().ReplaceRemovedProfile(m_Music), kErr_None);
    EXPECT_EQ(ProfileOf(L"player.exe"), m_Tree.DefaultProfile());
    EXPECT_EQ(ProfileOf(L"lost.exe"), m_Tree.DefaultProfile());
    EXPECT_EQ(ProfileOf(L"other.exe"), other);
    // The first and third streams belong to player.exe and take the default profile's 0.5. The
    // second, of game.exe, had that profile already and is not loaded again.
    EXPECT_EQ(InStreams(L"kSet_CompressorLevel"), (Floats{0.5F, {}, 0.5F}));
    EXPECT_THAT(m_Client.TakeEvents(), testing::UnorderedElementsAre(Event{L"ApplicationChanged", m_Player},
                                                                     Event{L"ApplicationChanged", lost}));

    // Without a default there is nothing to assign, so the call fails and other.exe keeps its
    // profile.
    m_Tree.Key(L"Profiles").DeleteValue(L"DefaultProfileID");
    EXPECT_EQ(Manager().ReplaceRemovedProfile(other), kErr_NotFound);
    EXPECT_EQ(ProfileOf(L"other.exe"), other);
}

} // namespace
} // namespace Testing
