/*
 * Runs the COM object of one application, game.exe, against its registry key. A change of profile
 * is judged by the stored ID, by the level that reaches the three streams and by the
 * ApplicationChanged events. Other tests damage the key, delete it or deny writes, to show what a
 * failed call returns and that it announces nothing.
 */
#include "tests/automation/loaded_product.h"
#include "tests/support/failing_writes.h"

namespace Testing
{
namespace
{

constexpr wchar_t kLevel[] = L"kSet_CompressorLevel";

class ApplicationObject : public ThreeStreams
{
protected:
    // game.exe does not use this profile at first, so a 0.5 in its stream proves that the profile
    // was loaded there.
    ApplicationObject() { m_Tree.ProfileStore(m_Music).SetFloat(kLevel, 0.5F); }

    ComPtr<ICVApplication> Game() const { return Application(m_Game); }

    const CRawKey m_Key = m_Tree.Application(L"game.exe");
    const Event m_Changed = {L"ApplicationChanged", m_Game};
};

TEST_F(ApplicationObject, GivesEachTextWholeAndOnlyAnAbsentOneAsASuccessWithoutAText)
{
    EXPECT_EQ(IdOf(Game()), m_Game);
    EXPECT_EQ(Get(Game(), &ICVApplication::GetExeName), L"game.exe");

    const std::pair<std::wstring, HRESULT (ICVApplication::*)(BSTR*)> texts[] = {
        {L"Name", &ICVApplication::GetName},
        {L"ExeFullPath", &ICVApplication::GetFullPath},
        {L"IconPath", &ICVApplication::GetIconPath},
    };
    for (const auto& [name, read] : texts)
    {
        SCOPED_TRACE(name);
        // Longer than MAX_PATH, so a reader with a buffer of that size would cut the text short.
        const std::wstring stored = name + std::wstring(1000, L'a');
        m_Key.SetText(name, stored);
        EXPECT_EQ(Get(Game(), read), stored);

        BSTR text = nullptr;
        m_Key.SetDword(name, 1);
        EXPECT_EQ((Game().Get()->*read)(&text), E_UNEXPECTED);
        m_Key.DeleteValue(name);
        // 14 is positive and so passes SUCCEEDED: a caller knows an absent text by this code and
        // the null pointer. The wrong type above is a real failure.
        EXPECT_EQ((Game().Get()->*read)(&text), 14);
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(Game()->GetVUMeterEnergy(kSet_VUMeterLevelFrontLeft, kSetD_Render, nullptr), E_NOTIMPL);
}

TEST_F(ApplicationObject, AnIconPathIsAnnouncedIfItWasStored)
{
    const CBstr path(L"C:\\game.ico");
    EXPECT_EQ(Game()->SetIconPath(path), S_OK);
    EXPECT_EQ(m_Key.GetText(L"IconPath"), L"C:\\game.ico");
    EXPECT_EQ(Game()->SetIconPath(nullptr), E_POINTER);

    // The key goes while its object lives on. Reading then fails outright, unlike an absent value,
    // and the one event below stems from the first call.
    m_Tree.Key(L"Applications").DeleteTree(L"game.exe");
    EXPECT_EQ(Game()->SetIconPath(path), E_FAIL);
    EXPECT_EQ(Game()->GetIconPath(CBstr().Out()), E_FAIL);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(m_Changed));
}

TEST_F(ApplicationObject, AnotherProfileIsStoredLoadedIntoItsOwnStreamsAndAnnounced)
{
    EXPECT_EQ(Game()->SetProfile(Profile(m_Music).Get()), S_OK);
    EXPECT_EQ(m_Key.GetGuid(L"ProfileId"), m_Music);
    EXPECT_EQ(Get(Game(), &ICVApplication::GetProfile).Get(), Profile(m_Music).Get());
    // Only the second stream belongs to game.exe; the others stay empty.
    EXPECT_EQ(InStreams(kLevel), (Floats{{}, 0.5F, {}}));
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(m_Changed));
}

TEST_F(ApplicationObject, StreamsThatFollowTheGlobalProfileAreLeftAlone)
{
    // The choice is still stored and announced, but no stream loads it while the global profile
    // governs them.
    m_Tree.Key(L"Applications").SetDword(L"UseGlobalProfile", 1);
    EXPECT_EQ(Game()->SetProfile(Profile(m_Music).Get()), S_OK);
    EXPECT_EQ(m_Key.GetGuid(L"ProfileId"), m_Music);
    EXPECT_EQ(InStreams(kLevel), Floats(3));
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(m_Changed));
}

TEST_F(ApplicationObject, TheSameProfileOrOneThatCannotBeStoredChangesNothing)
{
    const RawValues before = m_Tree.Root().Snapshot();
    // Setting the profile that is already in place succeeds even under this hook, so it needs no
    // write of ProfileId.
    const CImportHook hook = FailWrites({{L"ProfileId", ERROR_ACCESS_DENIED}});

    EXPECT_EQ(Game()->SetProfile(Profile(m_Tree.DefaultProfile()).Get()), S_OK);
    EXPECT_EQ(Game()->SetProfile(Profile(m_Music).Get()), E_FAIL);
    EXPECT_EQ(Game()->SetProfile(nullptr), E_POINTER);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

TEST_F(ApplicationObject, FindsAProfileThatIsNotYetAnnouncedButNoneThatIsMissing)
{
    const GUID late = m_Tree.AddProfile(L"Late");
    m_Key.SetGuid(L"ProfileId", late);
    EXPECT_EQ(IdOf(Get(Game(), &ICVApplication::GetProfile)), late);

    ICVProfile* none = nullptr;
    // An ID without a profile and a value of the wrong type both end as E_FAIL.
    m_Key.SetGuid(L"ProfileId", NewGuid());
    EXPECT_EQ(Game()->GetProfile(&none), E_FAIL);
    m_Key.SetDword(L"ProfileId", 1);
    EXPECT_EQ(Game()->GetProfile(&none), E_FAIL);
    EXPECT_EQ(none, nullptr);
}

} // namespace
} // namespace Testing
