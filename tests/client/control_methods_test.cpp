/*
 * Calls the methods of a control in-process and checks three things together: the answer, the
 * registry tree behind the control, and the events and log records that the call leaves. A test
 * builds keys in m_Tree, calls Reload when the control has to take them in, and then works through
 * m_Control. Heard hands over the events since it was last asked, so a test that cares about later
 * events empties it first. The tests of the global profile also replace the server's PostMessageW,
 * which lets them count broadcasts. Failures of the registry are brought about by hooks on the
 * server's imports.
 */
#include "tests/client/control_fixture.h"

namespace Testing
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// The lists are expected to give this id at index 0, before the default entry, even when it was
// added last. That makes the order of a list predictable although other ids are drawn at random.
constexpr GUID kFirstId = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
// Ten different gains, so that a band that is missed or mixed up with another shows in a
// comparison.
constexpr EqGains kVoice = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Adds to the basic fixture a way to take in a prepared tree, the server's log records, and empty
// pointers to pass to calls that must fail.
class ControlMethods : public CBasicControlFixture
{
protected:
    // Takes in what the test has built without announcing it.
    void Reload() { ASSERT_EQ(m_Control->Initialize(nullptr), S_OK); }

    // Took is asked right after a failing call, with the code and the function that the record
    // must carry.
    CServerRecords m_Records;
    ICVProfile* m_NoProfile = nullptr; // For calls that fail.
    ICVApplication* m_NoApplication = nullptr;
};

// Goes through the methods with a null in one place at a time, the other arguments being usable,
// so that the null alone can be the reason for the refusal.
TEST_F(ControlMethods, RefuseNullPointers)
{
    const CBstr name(L"Name");
    EAudioGraphFormFactorOverride formFactor = {};
    // Several of these calls would add or change keys if their pointers were good. Comparing with
    // this at the end shows that the null is noticed before anything is written.
    const RawValues before = m_Tree.Root().Snapshot();

    // The elements of a braced list are evaluated in order, so the calls have been made by the
    // time the first answer is checked.
    const std::vector answers = {
        m_Control->GetStreamCount(nullptr),
        m_Control->GetApplicationCount(nullptr),
        m_Control->GetApplication(0, nullptr),
        m_Control->AddApplication(name, nullptr),
        m_Control->OpenApplication(name, nullptr),
        m_Control->OpenDefaultApplication(nullptr),
        m_Control->GetProfileCount(nullptr),
        m_Control->GetProfile(0, nullptr),
        m_Control->AddProfile(name, nullptr),
        m_Control->RemoveProfile(nullptr),
        m_Control->OpenProfile(m_Tree.DefaultProfile(), nullptr),
        m_Control->OpenDefaultProfile(nullptr),
        m_Control->OpenStore(nullptr),
        m_Control->GetSettingSource(kSet_RenderState, nullptr),
        m_Control->GetVUMeterEnergy(kSet_VUMeterLevelFrontLeft, kSetD_Render, nullptr),
        m_Control->GetCorvaneFormFactorOverride(nullptr, &formFactor),
        m_Control->GetCorvaneFormFactorOverride(name, nullptr),
        m_Control->SetCorvaneFormFactorOverride(nullptr, kFormFact_LineIn),
        m_Control->RegisterNotificationClient(nullptr),
        m_Control->UnregisterNotificationClient(nullptr),
        m_Control->OpenApplicationById(m_Tree.DefaultApplication(), nullptr),
        m_Control->DuplicateProfile(m_Tree.DefaultProfile(), nullptr),
        m_Control->OpenEqPresetStore(name, nullptr),
        m_Control->GetCaptureEqPresetName(0, nullptr),
        m_Control->GetCurrentCaptureEqPreset(nullptr),
        m_Control->GetUseGlobalProfile(nullptr),
        m_Control->AddProfileFromGUID(name, kFirstId, nullptr),
        m_Control->SetGlobalProfile(nullptr),
        m_Control->GetGlobalProfile(nullptr),
        m_Control->AddApplicationWithId(name, kFirstId, nullptr),
    };

    EXPECT_THAT(answers, testing::Each(E_POINTER));
    // This one answers a null with a different code, which is why it stands outside the list.
    EXPECT_EQ(m_Control->GetCaptureEqPresetCount(nullptr), E_UNEXPECTED);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
}

// ---- Streams

TEST_F(ControlMethods, CountTheRenderStreamsAndFindTheLoudestOfADevice)
{
    // Asks for the front left level alone. That is the value that the streams below are given.
    const auto energy = [&](EAudioGraphSettingDevice device) {
        return Get(m_Control, &ICVControl::GetVUMeterEnergy, kSet_VUMeterLevelFrontLeft, device);
    };
    // With no stream to measure, the answer is a floor that depends on the device: -60 for render
    // and -80 for capture.
    EXPECT_EQ(energy(kSetD_Render), -60);
    EXPECT_EQ(energy(kSetD_Capture), -80);

    // The loudest level of the list, -1, belongs to a device that none of the questions below is
    // about. If it turned up in an answer, devices would have been mixed.
    const std::pair<EAudioGraphSettingDevice, float> streams[] = {
        {kSetD_Render, -30},  {kSetD_Render, -12},    {kSetD_Render, -40}, {kSetD_RenderCommunication, -90},
        {kSetD_Capture, -70}, {kSetD_VADService, -1},
    };
    // The increment comes first, so the streams get the numbers 1 to 6, and 7 and 8 are free for
    // the two damaged ones.
    for (DWORD number = 0; const auto& [device, level] : streams)
    {
        m_Tree.AddStream(++number, L"Default", device).SetFloat(L"kSet_VUMeterLevelFrontLeft", level);
    }
    // Text where a number belongs: once for the level, once for the device. Neither may make the
    // count or the search for the loudest fail.
    m_Tree.AddStream(7, L"Default").SetText(L"kSet_VUMeterLevelFrontLeft", L"unreadable");
    m_Tree.AddStream(8, L"Default").SetText(L"kSet_StreamAnalogDeviceId", L"unreadable");
    Reload();

    // Of the eight streams, the three for render, the one for render communication and one of the
    // two damaged ones count. Capture and VAD service do not.
    EXPECT_EQ(Get(m_Control, &ICVControl::GetStreamCount), 5);
    // The greatest of -30, -12 and -40. The unreadable level does not disturb it.
    EXPECT_EQ(energy(kSetD_Render), -12);
    // The only stream of this device is at -90, below the floor, so the floor of -60 is the
    // answer. For capture, -70 lies above its floor of -80 and is returned as it is.
    EXPECT_EQ(energy(kSetD_RenderCommunication), -60);
    EXPECT_EQ(energy(kSetD_Capture), -70);
}

// ---- Applications

TEST_F(ControlMethods, OpenTheVisibleApplications)
{
    m_Tree.AddApplication(L"player.exe", m_Tree.DefaultProfile(), kFirstId);
    const GUID hidden = m_Tree.AddApplication(L"hidden.exe", m_Tree.DefaultProfile());
    // The visibility has to be in the tree before Reload, which is when the control takes in the
    // applications.
    m_Tree.Application(L"hidden.exe").SetDword(L"Visibility", 0);
    Reload();

    // The default application and player.exe. The hidden one is in the tree but not in the count.
    EXPECT_EQ(Get(m_Control, &ICVControl::GetApplicationCount), 2);
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::GetApplication, 0)), kFirstId);
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::GetApplication, 1)), m_Tree.DefaultApplication());
    // The name was stored in small letters, so this also shows that the case of a name does not
    // matter.
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::OpenApplication, CBstr(L"PLAYER.EXE"))), kFirstId);
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::OpenApplicationById, kFirstId)), kFirstId);
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::OpenDefaultApplication)), m_Tree.DefaultApplication());

    // The indices just outside the valid range, which is 0 to 1 for two applications.
    for (const LONG index : {-1, 2})
    {
        EXPECT_EQ(m_Control->GetApplication(index, &m_NoApplication), TYPE_E_BUFFERTOOSMALL);
        EXPECT_TRUE(m_Records.Took(10, L"AudioGraphSettings::CApplicationManager::GetApplication"));
    }
    // A hidden application cannot be opened by its name, nor by its id further down, although both
    // are right.
    EXPECT_EQ(m_Control->OpenApplication(CBstr(L"hidden.exe"), &m_NoApplication), E_FAIL);
    // A missing name counts as one that is not found, E_FAIL, whereas AddApplication answers it
    // with E_UNEXPECTED.
    EXPECT_EQ(m_Control->OpenApplication(nullptr, &m_NoApplication), E_FAIL);
    EXPECT_EQ(m_Control->OpenApplicationById(hidden, &m_NoApplication), E_FAIL);
}

TEST_F(ControlMethods, AddApplicationsWithoutAnnouncingThem)
{
    // No id is passed here, so the server has to draw one. The registry is then expected to hold
    // the same id as the object.
    const GUID drawn = IdOf(Get(m_Control, &ICVControl::AddApplication, CBstr(L"game.exe")));
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::AddApplicationWithId, CBstr(L"chat.exe"), kFirstId)), kFirstId);

    const CRawKey game = m_Tree.Application(L"game.exe");
    EXPECT_EQ(game.GetGuid(L"AppId"), drawn);
    EXPECT_EQ(game.GetText(L"ExeFullPath"), L"game.exe");
    // A new application starts on the default profile and is visible, without the caller asking
    // for either.
    EXPECT_EQ(game.GetGuid(L"ProfileId"), m_Tree.DefaultProfile());
    EXPECT_EQ(game.GetDword(L"Visibility"), 1u);
    EXPECT_EQ(m_Tree.Application(L"chat.exe").GetGuid(L"AppId"), kFirstId);
    // Default, game.exe and chat.exe. There was no Reload, so the control has to list what it adds
    // by itself.
    EXPECT_EQ(Get(m_Control, &ICVControl::GetApplicationCount), 3);
    EXPECT_THAT(Heard(), IsEmpty());

    // This entry is written behind the control's back, with no Reload. Adding the same name then
    // has to adopt the id in the registry and drop the new one that is passed in.
    const GUID unlisted = m_Tree.AddApplication(L"late.exe", m_Tree.DefaultProfile());
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::AddApplicationWithId, CBstr(L"late.exe"), NewGuid())), unlisted);
}

// Shows that a refused call clears the caller's pointer, and that none of these attempts leaves a
// trace in the registry.
TEST_F(ControlMethods, NeitherAddAnApplicationTwiceOrUnderABadNameNorRemoveOne)
{
    const ComPtr<ICVApplication> listed = Get(m_Control, &ICVControl::OpenDefaultApplication);
    const RawValues before = m_Tree.Root().Snapshot();

    // Starts out as a real pointer, so that a null afterwards proves that the call cleared it. It
    // owns no reference, so overwriting it leaks nothing; listed keeps the object alive.
    ICVApplication* added = listed.Get();
    EXPECT_EQ(m_Control->AddApplication(CBstr(L"DEFAULT"), &added), E_FAIL);
    // Reads what the failed call left and, in the same step, puts the real pointer back for the
    // next call.
    EXPECT_EQ(std::exchange(added, listed.Get()), nullptr);
    EXPECT_TRUE(m_Records.Took(13, L"AudioGraphSettings::CApplicationManager::AddApplication"));
    EXPECT_EQ(m_Control->AddApplicationWithId(CBstr(L"default"), kFirstId, &added), E_FAIL);
    EXPECT_EQ(added, nullptr);
    EXPECT_TRUE(m_Records.Took(13, L"AudioGraphSettings::CApplicationManager::AddApplicationWithId"));

    // Names that cannot become a registry key: an empty one, one whose backslash would lead into a
    // subkey, and one of 256 characters, where the limit for a key name is 255.
    for (const std::wstring& name : {std::wstring(), std::wstring(L"Default\\Store"), std::wstring(256, L'x')})
    {
        EXPECT_EQ(m_Control->AddApplication(CBstr(name), &added), E_UNEXPECTED);
        EXPECT_EQ(m_Control->AddApplicationWithId(CBstr(name), kFirstId, &added), E_UNEXPECTED);
    }
    EXPECT_EQ(m_Control->AddApplication(nullptr, &added), E_UNEXPECTED);

    // The application is a listed one and the pointer is good, yet the answer is a failure with a
    // record of its own. The snapshot below confirms that the entry stays.
    EXPECT_EQ(m_Control->RemoveApplication(listed.Get()), E_FAIL);
    EXPECT_TRUE(m_Records.Took(20, L"CCVControl::RemoveApplication"));
    float energy = 0;
    EXPECT_EQ(listed->GetVUMeterEnergy(kSet_VUMeterLevelFrontLeft, kSetD_Render, &energy), E_NOTIMPL);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
}

// ---- Profiles

TEST_F(ControlMethods, AddListAndRemoveProfiles)
{
    // Held until the end of the test, because it is compared with what OpenProfile returns and is
    // later used to remove the profile twice.
    const ComPtr<ICVProfile> music = Get(m_Control, &ICVControl::AddProfile, CBstr(L"Music"));
    const GUID id = IdOf(music);
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::AddProfileFromGUID, CBstr(L"Film"), kFirstId)), kFirstId);

    EXPECT_EQ(m_Tree.Profile(id).GetText(L"Name"), L"Music");
    EXPECT_EQ(m_Tree.Profile(kFirstId).GetText(L"Name"), L"Film");
    // One event for each profile, in the order of the calls. Asking also empties the list, so the
    // check at the end sees the removal alone.
    EXPECT_THAT(Heard(), ElementsAre(Event{L"ProfileAdded", id}, Event{L"ProfileAdded", kFirstId}));
    EXPECT_EQ(Get(m_Control, &ICVControl::GetProfileCount), 3);
    // Film was added last but has the smallest id, so it comes first.
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::GetProfile, 0)), kFirstId);
    // Compares pointers and not ids: opening a profile that is already held gives the same object,
    // not a second one for the same key.
    EXPECT_EQ(Get(m_Control, &ICVControl::OpenProfile, id).Get(), music.Get());
    // There are three profiles, so 3 is the first index past the end.
    for (const LONG index : {-1, 3})
    {
        EXPECT_EQ(m_Control->GetProfile(index, &m_NoProfile), TYPE_E_BUFFERTOOSMALL);
        EXPECT_TRUE(m_Records.Took(10, L"AudioGraphSettings::CProfileManager::GetProfile"));
    }

    // Written straight to the registry with no Reload, so the removal has to look at the value as
    // it is at that moment.
    m_Tree.Profile(id).SetDword(L"CanBeDeleted", 0);
    EXPECT_EQ(m_Control->RemoveProfile(music.Get()), E_FAIL);
    m_Tree.Profile(id).SetDword(L"CanBeDeleted", 1);
    EXPECT_EQ(m_Control->RemoveProfile(music.Get()), S_OK);
    // The object outlives its profile because music still refers to it. Removing it again has to
    // be refused, not to succeed a second time.
    EXPECT_EQ(m_Control->RemoveProfile(music.Get()), E_UNEXPECTED);

    EXPECT_FALSE(m_Tree.Profile(id));
    EXPECT_EQ(m_Control->OpenProfile(id, &m_NoProfile), E_FAIL);
    EXPECT_THAT(Heard(), ElementsAre(Event{L"ProfileRemoved", id}));
}

TEST_F(ControlMethods, DuplicateAProfile)
{
    const CRawKey source = m_Tree.ProfileStore(m_Tree.DefaultProfile());
    // Set without telling the control. The copy can have this gain only if it is made from the
    // registry, not from what the control took in earlier.
    source.SetFloat(EqBandName(0), 4);

    const GUID id = IdOf(Get(m_Control, &ICVControl::DuplicateProfile, m_Tree.DefaultProfile()));

    EXPECT_EQ(Get(Get(m_Control, &ICVControl::OpenProfile, id), &ICVProfile::GetName), L"Default_copy");
    EXPECT_EQ(m_Tree.ProfileStore(id).Values(), source.Values());
    // The values to which the copy resets are those that the source had when it was copied,
    // including the gain of 4.
    EXPECT_EQ(m_Tree.Profile(id).Open(L"ResetStore").Values(), source.Values());
    EXPECT_THAT(Heard(), ElementsAre(Event{L"ProfileAdded", id}));

    EXPECT_EQ(m_Control->DuplicateProfile(kFirstId, &m_NoProfile), E_UNEXPECTED);
    EXPECT_TRUE(m_Records.Took(11, L"AudioGraphSettings::CProfileManager::DuplicateProfile"));
    // From here on the server's copying of keys fails, while the test's own access to the registry
    // goes on as before.
    const CImportHook hook(ServerModule(), IMPORT(RegCopyTreeW), Returning(ERROR_ACCESS_DENIED));
    EXPECT_EQ(m_Control->DuplicateProfile(id, &m_NoProfile), E_FAIL);
    // The default profile and the first copy. The key begun for the failed copy must be gone
    // again, and no event may tell of it.
    EXPECT_EQ(m_Tree.Key(L"Profiles").SubKeys().size(), 2u);
    EXPECT_THAT(Heard(), IsEmpty());
}

// ---- The global profile

// Counts the broadcasts, and keeps them from the tests that run beside this one.
class GlobalProfile : public ControlMethods
{
protected:
    // Makes a profile that can be recognised by the gain of its first band: a stream that shows
    // this gain is governed by it. The name is the same each time, so the profiles are told apart
    // by id. An event for the addition stays behind until Heard is called.
    ComPtr<ICVProfile> AddProfile(float gain)
    {
        ComPtr<ICVProfile> profile = Get(m_Control, &ICVControl::AddProfile, CBstr(L"Global"));
        m_Tree.ProfileStore(IdOf(profile)).SetFloat(EqBandName(0), gain);
        return profile;
    }

    const CRawKey m_Applications = m_Tree.Key(L"Applications");
    // Atomic because the hook counts on whichever thread the server posts from.
    std::atomic<int> m_Broadcasts = 0;
    // Declared after the counter that it uses, so it is built later and taken away earlier. A
    // broadcast is counted and reported as posted, but goes nowhere; other messages reach the real
    // function.
    const CImportHook m_Hook{ServerModule(), IMPORT(PostMessageW), [this](auto original, HWND window, auto... rest) {
                                 m_Broadcasts += window == HWND_BROADCAST;
                                 return window == HWND_BROADCAST || original(window, rest...);
                             }};
};

TEST_F(GlobalProfile, IsTheDefaultOneUntilAnotherIsStoredAndBroadcast)
{
    const ComPtr<ICVProfile> initial = Get(m_Control, &ICVControl::GetGlobalProfile);
    EXPECT_EQ(IdOf(initial), m_Tree.DefaultProfile());
    // Nothing is stored yet and the default profile is in force already. Setting it changes
    // nothing, so neither a value nor a broadcast may come of it.
    EXPECT_EQ(m_Control->SetGlobalProfile(initial.Get()), S_OK);
    EXPECT_FALSE(m_Applications.HasValue(L"GlobalProfileId"));
    EXPECT_EQ(m_Broadcasts, 0);

    const ComPtr<ICVProfile> other = AddProfile(1);
    EXPECT_EQ(m_Control->SetGlobalProfile(other.Get()), S_OK);
    // The repetition is deliberate: the choice is already stored, so the count below has to stay
    // at 1.
    EXPECT_EQ(m_Control->SetGlobalProfile(other.Get()), S_OK);

    EXPECT_EQ(m_Applications.GetGuid(L"GlobalProfileId"), IdOf(other));
    EXPECT_EQ(IdOf(Get(m_Control, &ICVControl::GetGlobalProfile)), IdOf(other));
    EXPECT_EQ(m_Broadcasts, 1);
}

// Each place has a gain of its own, which makes the stream's value tell where it came from: 9 is
// its own, -5 the default profile's, 1 the first and 2 the second global profile's.
TEST_F(GlobalProfile, GovernsTheStreamsOnlyWhileItIsInUse)
{
    m_Tree.ProfileStore(m_Tree.DefaultProfile()).SetFloat(EqBandName(0), -5);
    const CRawKey stream = m_Tree.AddStream(1, L"Default");
    stream.SetFloat(EqBandName(0), 9);
    Reload();
    const ComPtr<ICVProfile> first = AddProfile(1);
    const ComPtr<ICVProfile> second = AddProfile(2);
    // Drops the two events for the added profiles, so that the last check is about the global
    // profile alone.
    Heard();

    EXPECT_EQ(Get(m_Control, &ICVControl::GetUseGlobalProfile), VARIANT_FALSE);
    // The choice is stored, but the global profile is not in use yet, so the stream keeps its 9.
    EXPECT_EQ(m_Control->SetGlobalProfile(first.Get()), S_OK);
    EXPECT_EQ(stream.GetFloat(EqBandName(0)), 9);

    // Switching it on has to bring the stream to the stored profile at once. A change of the
    // choice while it is on does the same.
    EXPECT_EQ(m_Control->SetUseGlobalProfile(VARIANT_TRUE), S_OK);
    EXPECT_EQ(m_Applications.GetDword(L"UseGlobalProfile"), 1u);
    EXPECT_EQ(Get(m_Control, &ICVControl::GetUseGlobalProfile), VARIANT_TRUE);
    EXPECT_EQ(stream.GetFloat(EqBandName(0)), 1);
    EXPECT_EQ(m_Control->SetGlobalProfile(second.Get()), S_OK);
    EXPECT_EQ(stream.GetFloat(EqBandName(0)), 2);

    // VARIANT_TRUE is -1. The 1 is taken as off, so 0 is stored and the stream falls back to the
    // application's own profile with its -5.
    EXPECT_EQ(m_Control->SetUseGlobalProfile(1), S_OK); // True to C, but not VARIANT_TRUE.
    EXPECT_EQ(m_Applications.GetDword(L"UseGlobalProfile"), 0u);
    EXPECT_EQ(stream.GetFloat(EqBandName(0)), -5);
    // One for each of the two changes of the choice. Switching the use on or off adds none.
    EXPECT_EQ(m_Broadcasts, 2);
    EXPECT_THAT(Heard(), IsEmpty());
}

TEST_F(GlobalProfile, CanBeSetAfterTheStoredOneWasRemoved)
{
    const ComPtr<ICVProfile> removed = AddProfile(1);
    ASSERT_EQ(m_Control->SetGlobalProfile(removed.Get()), S_OK);
    ASSERT_EQ(m_Control->RemoveProfile(removed.Get()), S_OK);
    // Removing the profile does not bring back the default one as the choice, so reading the
    // global profile fails until another is set.
    EXPECT_EQ(m_Control->GetGlobalProfile(&m_NoProfile), E_FAIL);

    // Here the default profile is written, unlike when nothing was stored: the id of the removed
    // profile has to be replaced.
    EXPECT_EQ(m_Control->SetGlobalProfile(Get(m_Control, &ICVControl::OpenDefaultProfile).Get()), S_OK);

    EXPECT_EQ(m_Applications.GetGuid(L"GlobalProfileId"), m_Tree.DefaultProfile());
    EXPECT_EQ(m_Broadcasts, 2);
}

// To see whether the choice changes, the setter first reads the old one, and looks at the default
// profile's id if there is none. These cases spoil that read in either place. It may leave a
// record, but the new choice must still be stored and broadcast.
TEST_F(GlobalProfile, ReplacesAStoredChoiceThatCannotBeRead)
{
    const CRawKey profiles = m_Tree.Key(L"Profiles");
    const RawValue soundDefault = profiles.GetValue(L"DefaultProfileID").value();
    const RawValue number = {REG_DWORD, {1, 0, 0, 0}};
    // Far longer than the text of a GUID, which has 38 characters with its braces. It is expected
    // to fail with another code than a value of the wrong type.
    const RawValue longText = {REG_SZ, BytesOf(std::wstring(100, L'A') + L'\0')};
    const std::wstring_view readText = L"Win32Helper::RegistryHelper::TryGetStringValue";
    // While the choice itself is damaged, the default stays sound. Where the choice is missing or
    // empty, the default carries the damage, since the read has to get that far to meet it.
    const struct
    {
        const char* damage;
        std::optional<RawValue> choice; // Missing if none.
        RawValue defaultChoice;
        int code;                   // The record that the read leaves: its code,
        std::wstring_view function; // and what follows "in function" in it.
    } damages[] = {
        {"a number", number, soundDefault, 11, readText},
        {"a text of 100 characters", longText, soundDefault, 7, readText},
        {"no GUID", RawValue{REG_SZ, BytesOf(std::wstring(L"Music") + L'\0')}, soundDefault, 11,
         L"Common::GUID::StringToGuid: Guid string bad format"},
        {"missing, with a default that is a number", std::nullopt, number, 11, readText},
        {"empty, with a default of 100 characters", RawValue{REG_SZ, {0, 0}}, longText, 7, readText},
    };
    const ComPtr<ICVProfile> profile = AddProfile(1);

    // A pass ends with a good id stored, so both values are set anew at the start of the next one.
    // No case depends on the one before.
    for (const auto& [damage, choice, defaultChoice, code, function] : damages)
    {
        if (choice)
        {
            m_Applications.Set(L"GlobalProfileId", *choice);
        }
        else
        {
            m_Applications.DeleteValue(L"GlobalProfileId");
        }
        profiles.Set(L"DefaultProfileID", defaultChoice);
        // Set back for each case, so that the expected count is 1 and not a running total.
        m_Broadcasts = 0;

        EXPECT_EQ(m_Control->SetGlobalProfile(profile.Get()), S_OK) << damage;
        EXPECT_TRUE(m_Records.Took(code, std::wstring(function))) << damage;
        EXPECT_EQ(m_Applications.GetGuid(L"GlobalProfileId"), IdOf(profile)) << damage;
        EXPECT_EQ(m_Broadcasts, 1) << damage;
    }

    // Damaged or not, a choice that cannot be written is a failure.
    m_Applications.Set(L"GlobalProfileId", number);
    m_Broadcasts = 0;
    // Installed after the damage is written. The server can still read the old value but cannot
    // replace it, so the number has to remain and nothing may be broadcast.
    const CImportHook hook(ServerModule(), IMPORT(RegSetValueExW), Returning(ERROR_ACCESS_DENIED));
    EXPECT_EQ(m_Control->SetGlobalProfile(profile.Get()), E_FAIL);
    EXPECT_EQ(m_Applications.GetValue(L"GlobalProfileId"), number);
    EXPECT_EQ(m_Broadcasts, 0);
}

TEST_F(GlobalProfile, AFailureIsReturnedAndNotBroadcast)
{
    // The braces below end the hook early, because the second half of the test needs the server to
    // be able to write again.
    const ComPtr<ICVProfile> profile = AddProfile(1);
    {
        const CImportHook hook(ServerModule(), IMPORT(RegSetValueExW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ(m_Control->SetGlobalProfile(profile.Get()), E_FAIL);
        EXPECT_EQ(m_Control->SetUseGlobalProfile(VARIANT_TRUE), E_FAIL);
    }
    // Text in place of a number. The setter stores the id first and then fails on reading this, so
    // the id is in the registry although the call returns an error and broadcasts nothing.
    m_Applications.SetText(L"UseGlobalProfile", L"1");
    EXPECT_EQ(m_Control->SetGlobalProfile(profile.Get()), E_UNEXPECTED);

    EXPECT_EQ(m_Applications.GetGuid(L"GlobalProfileId"), IdOf(profile));
    EXPECT_EQ(m_Broadcasts, 0);
}

// ---- Stores and presets

TEST_F(ControlMethods, TheGlobalStoreReachesTheStreamsAndResetsToItsDefaults)
{
    const CRawKey stream = m_Tree.AddStream(1, L"Default");
    Reload();
    m_Tree.Key(L"GlobalControl\\ResetStore").SetDword(L"kSet_RenderState", 0);
    // The value to reset to exists, but that is not enough: the store also has to carry
    // CanBeReset. The setting is opened again after that flag is written.
    EXPECT_EQ(Get(OpenSetting(m_Control, kSet_RenderState), &ICVSetting::CanBeReset), VARIANT_FALSE);
    m_Tree.Key(L"GlobalControl").SetDword(L"CanBeReset", 1);
    const ComPtr<ICVSetting> setting = OpenSetting(m_Control, kSet_RenderState);

    EXPECT_EQ(setting->SetBoolSetting(VARIANT_TRUE), S_OK);

    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_RenderState"), 1u);
    // The change has to reach the running stream as well as the global store, and be heard once,
    // with an empty id because it belongs to no application or profile.
    EXPECT_EQ(stream.GetDword(L"kSet_RenderState"), 1u);
    EXPECT_THAT(Heard(), ElementsAre(Event{L"GlobalSettingChanged", {}, kSet_RenderState}));
    // Goes back to the 0 that was put into ResetStore above.
    EXPECT_EQ(setting->Reset(), S_OK);
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_RenderState"), 0u);
}

TEST_F(ControlMethods, TellTheSourceOfASetting)
{
    EXPECT_EQ(Get(m_Control, &ICVControl::GetSettingSource, kSet_EQ31HzGainDB), kSetS_Profile);
    EXPECT_EQ(Get(m_Control, &ICVControl::GetSettingSource, kSet_RenderMute), kSetS_Application);

    EAudioGraphSettingSource source = {};
    // The first values outside the enumeration, one on each side.
    for (const int unknown : {-1, int{kSet_NumSettings}})
    {
        EXPECT_EQ(m_Control->GetSettingSource(static_cast<EAudioGraphSetting>(unknown), &source), E_UNEXPECTED);
        EXPECT_TRUE(m_Records.Took(11, L"AudioGraphSettings::SettingsTraitsProvider::ReadSettingSource"));
    }
}

TEST_F(ControlMethods, TheStoreOfAnEqPresetChangesOnlyThePreset)
{
    const CRawKey stream = m_Tree.AddStream(1, L"Default");
    Reload();
    // Taken after Reload, so that whatever taking in the stream may write is part of it and cannot
    // be mistaken for an effect of the preset.
    const RawValues streamBefore = stream.Snapshot();

    ASSERT_EQ(m_Control->AddEqPreset(CBstr(L"Rock")), S_OK);
    // Opened with other capitals than it was added with. The preset has to be found all the same.
    const ComPtr<ICVSetting> band =
        OpenSetting(Get(m_Control, &ICVControl::OpenEqPresetStore, CBstr(L"rOCK")), kSet_EQ31HzGainDB);
    EXPECT_EQ(band->SetFloatSetting(6), S_OK);

    // A second preset is written by the fixture with 6 as its first gain, and serves as the
    // pattern. The other bands of Rock must therefore be as in a preset where only the first was
    // given.
    EXPECT_EQ(m_Tree.Key(L"EqPresets\\Rock").Values(), m_Tree.AddEqPreset(L"Expected", {6}).Values());
    EXPECT_EQ(Get(band, &ICVSetting::CanBeReset), VARIANT_FALSE);
    EXPECT_EQ(stream.Snapshot(), streamBefore);
    EXPECT_THAT(Heard(), IsEmpty());

    ICVStore* store = nullptr;
    EXPECT_EQ(m_Control->OpenEqPresetStore(CBstr(L"Jazz"), &store), E_FAIL);
    EXPECT_TRUE(m_Records.Took(14, L"AudioGraphSettings::CEqPresetManager::OpenEqPresetStore"));
    EXPECT_EQ(m_Control->AddEqPreset(nullptr), E_UNEXPECTED);
}

TEST_F(ControlMethods, ListApplyAndRecogniseTheCapturePresets)
{
    // The last argument marks a preset for capture. This one lacks it, so it must be neither
    // counted nor applied below.
    m_Tree.AddEqPreset(L"Render only", {});
    m_Tree.AddEqPreset(L"Bass", {6}, true);
    const CRawKey voice = m_Tree.AddEqPreset(L"Voice", kVoice, true);
    Reload();

    EXPECT_EQ(Get(m_Control, &ICVControl::GetCaptureEqPresetCount), 2);
    EXPECT_EQ(Get(m_Control, &ICVControl::GetCaptureEqPresetName, 1), L"Voice");
    // A writable array, since a BSTR is not const. It was never allocated as one, so the call must
    // overwrite the pointer without freeing it.
    wchar_t stale[] = L"stale";
    BSTR name = stale;
    EXPECT_EQ(m_Control->GetCaptureEqPresetName(2, &name), TYPE_E_BUFFERTOOSMALL);
    EXPECT_EQ(name, nullptr);
    // The current preset is recognised by comparing gains. Before one is applied, the global store
    // matches neither capture preset, and there is no name to give.
    EXPECT_EQ(Get(m_Control, &ICVControl::GetCurrentCaptureEqPreset), std::nullopt);

    EXPECT_EQ(m_Control->SetCurrentCaptureEqPreset(CBstr(L"Render only")), E_FAIL);
    EXPECT_EQ(m_Control->SetCurrentCaptureEqPreset(CBstr(L"Voice")), S_OK);

    // Applying a preset copies its gains into the global store, after which the comparison finds
    // Voice.
    EXPECT_EQ(m_Tree.GlobalStore().Values(), voice.Values());
    EXPECT_EQ(Get(m_Control, &ICVControl::GetCurrentCaptureEqPreset), L"Voice");
    // One event for each of the ten bands, and none from the refused attempt before.
    EXPECT_EQ(Heard().size(), kVoice.size());
}

} // namespace
} // namespace Testing
