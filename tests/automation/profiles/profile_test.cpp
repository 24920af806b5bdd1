/*
 * Checks a single profile object: its name, its three flags, its reset and its export. The tests
 * set up the registry through a raw key to the same profile and then call the COM interface, so
 * they also show that the object reads the registry afresh. Resets are followed further, into the
 * three streams and the events that clients receive.
 */
#include "tests/automation/loaded_product.h"
#include "tests/support/failing_writes.h"
#include "tests/support/temporary_file.h"

namespace Testing
{
namespace
{

constexpr wchar_t kLevel[] = L"kSet_CompressorLevel";

class ProfileObject : public ThreeStreams
{
protected:
    const CRawKey m_Key = m_Tree.Profile(m_Music);
};

TEST_F(ProfileObject, ANameOfAnyLengthIsStoredAnnouncedAndReadBack)
{
    const auto profile = Profile(m_Music);
    // Zero is the empty name, which is stored and announced like any other and is not the same as
    // an absent one.
    for (const std::size_t length : {0, 260, 5000})
    {
        const std::wstring name(length, L'\u00e9');
        EXPECT_EQ(profile->SetName(CBstr(name)), S_OK);
        EXPECT_EQ(m_Key.GetText(L"Name"), name);
        EXPECT_EQ(Get(profile, &ICVProfile::GetName), name);
        EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"ProfileChanged", m_Music}));
    }
}

TEST_F(ProfileObject, OnlyAnAbsentNameIsASuccessWithoutAText)
{
    const auto profile = Profile(m_Music);
    const CBstr held(L"held");
    // A pointer that already holds a string is refused and left as it is, so the caller's string
    // is not lost.
    BSTR name = held;
    EXPECT_EQ(profile->GetName(&name), E_INVALIDARG);
    EXPECT_EQ(name, static_cast<BSTR>(held));
    EXPECT_EQ(profile->GetName(nullptr), E_POINTER);
    EXPECT_EQ(profile->SetName(nullptr), E_POINTER);

    name = nullptr;
    m_Key.DeleteValue(L"Name");
    // 14 is positive, so SUCCEEDED is true for it although name stays null: a caller has to check
    // the text too.
    EXPECT_EQ(profile->GetName(&name), 14);
    m_Key.SetDword(L"Name", 1);
    EXPECT_EQ(profile->GetName(&name), E_UNEXPECTED);
    m_Tree.Root().DeleteTree(L"Profiles");
    EXPECT_EQ(profile->GetName(&name), E_FAIL);
    EXPECT_EQ(name, nullptr);

    EXPECT_EQ(profile->SetName(held), E_FAIL);
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

TEST_F(ProfileObject, ReadsEachFlagAfreshAndAMissingOneAsFalseAndAFailure)
{
    const auto profile = Profile(m_Music);
    // The last column is what OpenStore returns while the flag is missing. Only CanBeDeleted can
    // be missing without failing it.
    const std::tuple<const wchar_t*, HRESULT (ICVProfile::*)(VARIANT_BOOL*), HRESULT> flags[] = {
        {L"CanBeDeleted", &ICVProfile::CanBeDeleted, S_OK},
        {L"CanBeModified", &ICVProfile::CanBeModified, E_UNEXPECTED},
        {L"CanBeReset", &ICVProfile::CanBeReset, E_UNEXPECTED},
    };
    for (const auto& [name, read, storeWithoutIt] : flags)
    {
        SCOPED_TRACE(name);
        m_Key.SetDword(name, 0);
        EXPECT_EQ(Get(profile, read), VARIANT_FALSE);

        m_Key.DeleteValue(name);
        // Starts as true, so that the false below must have been written by the failing call.
        VARIANT_BOOL flag = VARIANT_TRUE;
        EXPECT_EQ((profile.Get()->*read)(&flag), E_FAIL);
        EXPECT_EQ(flag, VARIANT_FALSE);
        EXPECT_EQ(profile->OpenStore(ComPtr<ICVStore>().GetAddressOf()), storeWithoutIt);

        m_Key.SetDword(name, 1);
        EXPECT_EQ(Get(profile, read), VARIANT_TRUE);
    }
}

TEST_F(ProfileObject, ResetRestoresTheStoreReloadsItsStreamsAndAnnouncesEverySetting)
{
    // Stays 0 throughout: a profile that cannot be modified can still be reset.
    m_Key.SetDword(L"CanBeModified", 0);
    m_Key.Open(L"ResetStore").SetFloat(kLevel, 0.25F);
    m_Key.Open(L"Store").SetFloat(kLevel, 1);

    m_Key.SetDword(L"CanBeReset", 0);
    const RawValues before = m_Tree.Root().Snapshot();
    EXPECT_EQ(Profile(m_Music)->Reset(), E_FAIL);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);

    m_Key.SetDword(L"CanBeReset", 1);
    EXPECT_EQ(Profile(m_Music)->Reset(), S_OK);
    EXPECT_EQ(m_Key.Open(L"Store").GetFloat(kLevel), 0.25F);
    // The second stream does not follow this profile and receives nothing.
    EXPECT_EQ(InStreams(kLevel), (Floats{0.25F, {}, 0.25F}));
    EXPECT_EQ(m_Client.TakeEvents(), EveryProfileSettingChanged(m_Music));
}

TEST_F(ProfileObject, WhatAFailingResetDidWriteStillReachesStreamsAndClients)
{
    m_Key.Open(L"ResetStore").SetFloat(kLevel, 0.25F);
    // Refuses one setting's write. The reset fails, yet the level gets through and the events are
    // those of a full reset.
    const CImportHook hook = FailWrites({{L"kSet_CompressorState", ERROR_ACCESS_DENIED}});

    EXPECT_EQ(Profile(m_Music)->Reset(), E_FAIL);
    EXPECT_EQ(InStreams(kLevel), (Floats{0.25F, {}, 0.25F}));
    EXPECT_EQ(m_Client.TakeEvents(), EveryProfileSettingChanged(m_Music));
}

TEST_F(ProfileObject, ItsFileCarriesItsIdentifierUnlikeThatOfItsStore)
{
    // A GUID's text is plain ASCII, so copying it character by character gives the bytes to look
    // for in the file.
    const std::wstring wideId = GuidText(m_Music);
    const testing::Matcher<std::string> hasId = testing::HasSubstr(std::string(wideId.begin(), wideId.end()));
    const CTemporaryFile file;

    EXPECT_EQ(Profile(m_Music)->ExportToFile(CBstr(file.Path())), S_OK);
    EXPECT_THAT(file.Read(), hasId);
    // Goes to the same file, so the identifier from the first export must not survive in it.
    EXPECT_EQ(ProfileStore(m_Music)->ExportToFile(CBstr(file.Path())), S_OK);
    EXPECT_THAT(file.Read(), testing::Not(hasId));
    EXPECT_EQ(Profile(m_Music)->ExportToFile(nullptr), E_FAIL);
}

} // namespace
} // namespace Testing
