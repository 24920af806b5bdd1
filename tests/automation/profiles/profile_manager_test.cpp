/*
 * Checks the profile manager's list of profiles against the registry keys behind it: loading,
 * adding, removing, and catching up with other processes. The tests call the manager directly and
 * so see its own error codes, while they change the registry through the raw tree without telling
 * it. Where a call fails, a snapshot of the whole tree from before must equal the one after, and
 * the client must have had no event for it.
 */
#include "tests/automation/loaded_product.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/planted_link.h"

namespace Testing
{
namespace
{

using AudioGraphSettings::CProfileManager;

class ProfileManager : public LoadedProduct
{
protected:
    CProfileManager& Manager() const { return *m_State->profiles; }
    // Goes past the manager, which learns nothing of it until it looks or is told.
    void DeleteKey(const GUID& id) const { m_Tree.Key(L"Profiles").DeleteTree(GuidText(id)); }

    bool Has(const GUID& id) const
    {
        // The temporary pointer releases the profile at the end of the statement. Any error counts
        // as not having it.
        return Manager().OpenProfile(id, ComPtr<ICVProfile>().GetAddressOf()) == kErr_None;
    }

    EErrorCode Add(const GUID& id) const
    {
        return Manager().AddProfileFromGUID(L"Added", id, ComPtr<ICVProfile>().GetAddressOf());
    }

    // This profile has a key before a test's body runs, whereas m_New is only an identifier
    // without one.
    const GUID m_Music = m_Tree.AddProfile(L"Music");
    const GUID m_New = NewGuid();
};

TEST_F(ProfileManager, ListsTheWholeProfilesInTheOrderOfTheirGuids)
{
    // The order fits two unsigned little-endian 64-bit halves. Data3 outweighs Data1, so {2, 0, 1}
    // precedes {1, 0, 2}, and 0x8000 comes last because it is not taken as negative. In Data4 the
    // last byte weighs most, so a 9 in the first is less than a 1 in the last. Sorted by their
    // text, the four would come out exactly the other way round.
    const GUID ordered[] = {{2, 0, 1, {}}, {1, 0, 2, {9}}, {1, 0, 2, {0, 0, 0, 0, 0, 0, 0, 1}}, {0, 0, 0x8000, {}}};
    DeleteKey(m_Music);
    DeleteKey(m_Tree.DefaultProfile());
    for (const GUID& id : ordered)
    {
        m_Tree.AddProfile(L"Whole", id);
    }
    // Three entries that are not whole: a key whose name is no GUID, a profile without its reset
    // store and one without a flag. None may be counted below.
    m_Tree.Key(L"Profiles").Create(L"Backup");
    m_Tree.Profile(m_Tree.AddProfile(L"No store")).DeleteTree(L"ResetStore");
    m_Tree.Profile(m_Tree.AddProfile(L"No flag")).DeleteValue(L"CanBeModified");
    // Has to exist before Load, which is when the bad key name is recorded.
    const CLogCapture log;
    Load();
    EXPECT_TRUE(log.Has(L"Error 11 ", L"Guid string bad format"));

    ASSERT_EQ(Manager().GetCount(), 4);
    for (LONG index = 0; index < 4; ++index)
    {
        EXPECT_EQ(IdOf(Get(m_State->profiles, &CProfileManager::GetProfile, index)), ordered[index]);
    }
    ICVProfile* none = nullptr;
    EXPECT_EQ(Manager().GetProfile(-1, &none), kErr_OutOfBounds);
    EXPECT_EQ(Manager().GetProfile(4, &none), kErr_OutOfBounds);

    EXPECT_EQ(Manager().OpenProfile(m_New, &none), kErr_NotFound);
    EXPECT_TRUE(log.Has(L"Error 14 ", L"AudioGraphSettings::CProfileManager::OpenProfile"));
    EXPECT_EQ(none, nullptr);
}

TEST_F(ProfileManager, ReadsWhichIsTheDefaultEachTime)
{
    const CRawKey profiles = m_Tree.Key(L"Profiles");
    profiles.SetGuid(L"DefaultProfileID", m_Music);
    EXPECT_EQ(IdOf(Get(m_State->profiles, &CProfileManager::OpenDefaultProfile)), m_Music);

    ICVProfile* none = nullptr;
    // Forty characters are more than the 38 of a GUID in braces. Nothing is loaded again between
    // these steps, so each result can only come from a fresh read.
    profiles.SetText(L"DefaultProfileID", std::wstring(40, L'a'));
    EXPECT_EQ(Manager().OpenDefaultProfile(&none), kErr_CannotWrite);
    profiles.DeleteValue(L"DefaultProfileID");
    EXPECT_EQ(Manager().OpenDefaultProfile(&none), kErr_NotFound);
}

// ---- Adding

TEST_F(ProfileManager, ANewProfileIsEmptyAllowsEverythingAndIsAnnouncedOnce)
{
    // Takes the name of the existing profile so that the two snapshots can be equal, name
    // included. Holding the result keeps its address from being used again, which the comparison
    // of pointers below relies on.
    const auto added = Get(m_State->profiles, &CProfileManager::AddProfileFromGUID, L"Music", m_New);
    EXPECT_EQ(m_Tree.Profile(m_New).Snapshot(), m_Tree.Profile(m_Music).Snapshot());
    EXPECT_FALSE(m_Tree.ProfileStore(m_New).IsVolatile());
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"ProfileAdded", m_New}));

    // Stands for the manager hearing of its own addition: the profile is known, so the object must
    // stay the same one.
    EXPECT_EQ(Manager().InsertProfileIfMissing(m_New), kErr_None);
    EXPECT_EQ(Profile(m_New).Get(), added.Get()) << "The event that comes back changes nothing.";
}

TEST_F(ProfileManager, AddingAnExistingProfileRenamesAndUnlocksItUnannounced)
{
    const CRawKey key = m_Tree.Profile(m_Music);
    key.Open(L"Store").SetFloat(L"kSet_CompressorLevel", 1);
    key.SetText(L"Name", L"Added");
    // What the add should leave: the new name, the flags still set and the level in the store
    // untouched. The lines after this spoil the name and the flags.
    const RawValues expected = key.Snapshot();
    key.SetText(L"Name", L"Locked");
    for (const wchar_t* flag : {L"CanBeDeleted", L"CanBeModified", L"CanBeReset"})
    {
        key.SetDword(flag, 0);
    }
    // Held across the add, or a new object could get the old one's address and look unchanged.
    const auto old = Profile(m_Music);

    EXPECT_EQ(Add(m_Music), kErr_None);
    EXPECT_EQ(key.Snapshot(), expected);
    EXPECT_NE(Profile(m_Music).Get(), old.Get());
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

TEST_F(ProfileManager, AnAddThatFailsLeavesNoNewProfileAndTakesNoOldOne)
{
    const RawValues before = m_Tree.Root().Snapshot();
    // The keys that an add creates, refused one at a time. Whatever was made before the refusal
    // has to be gone again.
    for (const std::wstring& failing : {GuidText(m_New), std::wstring(L"Store"), std::wstring(L"ResetStore")})
    {
        const CImportHook hook(IMPORT(RegCreateKeyExW), [&](auto original, HKEY parent, LPCWSTR name, auto... rest) {
            return name == failing ? ERROR_ACCESS_DENIED : original(parent, name, rest...);
        });
        EXPECT_EQ(Add(m_New), kErr_CannotOpen) << failing;
        EXPECT_EQ(m_Tree.Root().Snapshot(), before) << failing;
    }
    // Refuses a write to a new profile, early and late, and then one to the existing profile,
    // which must be neither deleted nor renamed.
    for (const auto& [failing, id] : {std::pair(L"Name", m_New), {L"CanBeReset", m_New}, {L"Name", m_Music}})
    {
        const CImportHook hook = FailWrites({{failing, ERROR_ACCESS_DENIED}});
        EXPECT_EQ(Add(id), kErr_CannotWrite) << failing;
        EXPECT_EQ(m_Tree.Root().Snapshot(), before) << failing;
    }
    EXPECT_FALSE(Has(m_New));
    EXPECT_TRUE(Has(m_Music));
}

// ---- Removing

TEST_F(ProfileManager, ARemovedProfileIsDeletedAndAnnouncedAndFailsThoseWhoHoldIt)
{
    // Both objects are opened before the removal, to see what becomes of them after it.
    const auto held = Profile(m_Music);
    const auto level = OpenSetting(held, kSet_CompressorLevel);

    // A peer has put a link into its store, and keys below it as deep as the registry holds.
    const CPlantedLink link(m_Tree.ProfileStore(m_Music), L"Theirs");
    m_Tree.Profile(m_Music).CreateChain(L"Theirs", kMaxKeyDepth);

    EXPECT_EQ(Manager().RemoveProfile(m_Music), kErr_None);
    EXPECT_FALSE(m_Tree.Profile(m_Music));
    // The link itself has to go, but what it points to must not be emptied through it.
    EXPECT_TRUE(link.IsTargetWhole());
    EXPECT_FALSE(Has(m_Music));
    EXPECT_EQ(Manager().RemoveProfile(m_Music), kErr_InvalidParameter);

    // The identifier can still be read from the held object, but what needs the key fails.
    EXPECT_EQ(IdOf(held), m_Music);
    EXPECT_EQ(held->Reset(), E_FAIL);
    EXPECT_EQ(level->SetFloatSetting(1), E_FAIL);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"ProfileRemoved", m_Music}));
}

TEST_F(ProfileManager, ARemovalThatIsRefusedOrFailsIsNotAnnounced)
{
    m_Tree.Profile(m_Tree.DefaultProfile()).SetDword(L"CanBeDeleted", 0);
    const RawValues before = m_Tree.Root().Snapshot();
    const CLogCapture log;

    EXPECT_EQ(Manager().RemoveProfile(m_Tree.DefaultProfile()), kErr_SystemError);
    EXPECT_TRUE(log.Has(L"Error 2 in function AudioGraphSettings::CProfileManager::RemoveProfile: System error "));
    {
        // The profile may be deleted, but the system refuses. The manager must then keep it in its
        // list, hence the count of two below: this one and the default.
        const CImportHook hook(IMPORT(NtDeleteKey), Returning(kStatusAccessDenied));
        EXPECT_EQ(Manager().RemoveProfile(m_Music), kErr_SystemError);
    }
    EXPECT_EQ(Manager().GetCount(), 2);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);

    // Profiles was a link when the control started, to a tree like the one that it replaces.
    const CPlantedLink link(m_Tree.Root(), L"Profiles", CPlantedLink::ETarget::Moved);
    Load();
    EXPECT_EQ(Manager().RemoveProfile(m_Music), kErr_CannotOpen);
    EXPECT_TRUE(
        log.Has(L"Error 5 in function Win32Helper::RegistryHelper::OpenSubKeyThatIsNoLink: Profiles is a link"));
    EXPECT_TRUE(link.IsTargetWhole());
    // The profiles are still listed through the link; only the removal refuses to go through it.
    EXPECT_EQ(Manager().GetCount(), 2);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

// ---- What other processes do

TEST_F(ProfileManager, EndsUpWithTheProfileThatExistsHoweverEventsOvertakeEachOther)
{
    // Another process makes (m) and deletes (d) the key. We hear of each (A, R) at any time afterwards.
    const std::pair<std::string_view, bool> histories[] = {
        {"mA", true}, {"mAdR", false}, {"mdAR", false}, {"mdRA", false}, {"mAdmRA", true}, {"mAdmAR", true},
    };
    for (const auto& [history, exists] : histories)
    {
        SCOPED_TRACE(history);
        const GUID id = NewGuid();
        // A and R are hints, and the key decides. In mdAR, A finds no key and inserts nothing. In
        // mAdmRA, R comes when the key has been made again, so the profile stays.
        const std::map<char, std::function<void()>> steps = {
            {'m', [&] { m_Tree.AddProfile(L"Theirs", id); }},
            {'d', [&] { DeleteKey(id); }},
            {'A', [&] { std::ignore = Manager().InsertProfileIfMissing(id); }},
            {'R', [&] { Manager().EraseProfileIfDeleted(id); }},
        };
        for (const char step : history)
        {
            steps.at(step)();
        }

        ASSERT_EQ(Has(id), exists);
        if (exists)
        {
            EXPECT_EQ(Get(Profile(id), &ICVProfile::GetName), L"Theirs");
        }
    }
}

} // namespace
} // namespace Testing
