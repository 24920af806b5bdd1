/*
 * Checks the settings store through its COM interface: which settings it lists, how files go in
 * and out, and how it makes and destroys arrays for its caller. The file tests share a set-up that
 * exports the default profile's store with one level changed, so that an import elsewhere can be
 * told by that value. Return codes are checked along with the registry, the streams and the
 * client's events. TakeEvents empties the client's list, so each call covers only what has
 * happened since the one before.
 */
#include "automation/objects/store.h"

#include "tests/automation/loaded_product.h"
#include "tests/support/import_hook.h"
#include "tests/support/temporary_file.h"

namespace Testing
{
namespace
{

constexpr wchar_t kLevel[] = L"kSet_CompressorLevel";

using Store = ThreeStreams;

TEST_F(Store, ListsAndOpensTheSettingsOfItsScopeAlone)
{
    const auto store = ProfileStore(m_Music);
    const LONG count = Get(store, &ICVStore::GetSettingCount);
    std::vector<Event> listed;
    for (LONG index = 0; index < count; ++index)
    {
        // Each setting is wrapped in an event with an empty GUID to make the list comparable with
        // the helper's, which is built for an empty GUID too.
        listed.push_back(
            {L"ProfileSettingChanged", {}, Get(Get(store, &ICVStore::GetSetting, index), &ICVSetting::GetSetting)});
    }
    EXPECT_EQ(listed, EveryProfileSettingChanged({}));

    // One pointer serves all four failures and must still be null after them. The count itself is
    // the first index past the end, and a setting of another scope is told apart from a number
    // that is no setting.
    ICVSetting* setting = nullptr;
    EXPECT_EQ(store->GetSetting(count, &setting), E_FAIL);
    EXPECT_EQ(store->GetSetting(-1, &setting), E_FAIL);
    EXPECT_EQ(store->OpenSetting(kSet_NumSettings, &setting), E_FAIL);
    EXPECT_EQ(store->OpenSetting(kSet_RenderState, &setting), E_ACCESSDENIED);
    EXPECT_EQ(setting, nullptr);

    EXPECT_EQ(store->GetSettingCount(nullptr), E_POINTER);
    EXPECT_EQ(store->GetSetting(0, nullptr), E_POINTER);
    EXPECT_EQ(store->OpenSetting(kSet_CompressorLevel, nullptr), E_POINTER);
}

// ---- Files

class StoreFile : public ThreeStreams
{
protected:
    void SetUp() override
    {
        Load();
        m_Tree.ProfileStore(m_Tree.DefaultProfile()).SetFloat(kLevel, 0.5F);
        ASSERT_EQ(ProfileStore(m_Tree.DefaultProfile())->ExportToFile(m_Path), S_OK);
    }

    // Must stay above m_Path, which is initialised from it.
    const CTemporaryFile m_File;
    const CBstr m_Path{m_File.Path()};
};

TEST_F(StoreFile, AnImportWritesNoStreamAndAnnouncesEverySettingEvenIfItFails)
{
    const auto store = ProfileStore(m_Music);
    EXPECT_EQ(store->ImportFromFile(m_Path), S_OK);
    EXPECT_EQ(m_Tree.ProfileStore(m_Music).GetFloat(kLevel), 0.5F);
    // Floats(3) is three empty entries: the level reached the store but no stream.
    EXPECT_EQ(InStreams(kLevel), Floats(3));
    EXPECT_EQ(m_Client.TakeEvents(), EveryProfileSettingChanged(m_Music));

    EXPECT_EQ(store->ImportFromFile(nullptr), E_FAIL);
    EXPECT_EQ(m_Client.TakeEvents(), EveryProfileSettingChanged(m_Music));
}

TEST_F(StoreFile, AStoreThatCannotBeModifiedRefusesAnImport)
{
    m_Tree.Profile(m_Music).SetDword(L"CanBeModified", 0);
    // Taken after the flag is written, so that only the import could make a difference.
    const RawValues before = m_Tree.Root().Snapshot();
    const auto store = ProfileStore(m_Music);

    EXPECT_EQ(Get(store, &ICVStore::CanBeModified), VARIANT_FALSE);
    EXPECT_EQ(store->ImportFromFile(m_Path), E_ACCESSDENIED);
    EXPECT_EQ(m_Tree.Root().Snapshot(), before);
}

TEST_F(StoreFile, OtherScopesHaveNoFilesButAnnounceTheAttemptAsTheirOwn)
{
    using testing::_, testing::AllOf, testing::Each, testing::FieldsAre, testing::SizeIs;
    const std::tuple<ComPtr<ICVStore>, std::wstring, GUID> scopes[] = {
        {GlobalStore(), L"GlobalSettingChanged", {}},
        {ApplicationStore(m_Game), L"ApplicationSettingChanged", m_Game},
    };
    for (const auto& [store, kind, id] : scopes)
    {
        EXPECT_EQ(store->ExportToFile(m_Path), E_FAIL);
        EXPECT_EQ(store->ImportFromFile(m_Path), E_FAIL);
        // The two failed calls together bring one event for each setting, not two.
        EXPECT_THAT(m_Client.TakeEvents(),
                    AllOf(SizeIs(Get(store, &ICVStore::GetSettingCount)), Each(FieldsAre(kind, id, _))));
    }
}

// ---- Arrays

TEST_F(Store, MakesEmptyArraysAndDestroysEachOnce)
{
    const auto store = GlobalStore();
    BShortStringArray texts = {};
    ASSERT_EQ(store->CreateShortStringArrayInstance(&texts), S_OK);
    // Compares length and content at once: 128 elements, all null strings.
    EXPECT_EQ(std::vector(static_cast<BSTR*>(texts.aBString->pvData),
                          static_cast<BSTR*>(texts.aBString->pvData) + texts.aBString->rgsabound[0].cElements),
              std::vector<BSTR>(128));
    // The second round passes the pointer that the first has cleared, which must succeed as well.
    for (int time = 0; time < 2; ++time)
    {
        EXPECT_EQ(store->DestroyShortStringArrayInstance(&texts), S_OK);
        EXPECT_EQ(texts.aBString, nullptr);
        EXPECT_EQ(texts.nCount, 128);
    }

    ByteSafeArray bytes = {};
    ASSERT_EQ(store->CreateByteArrayInstance(0, &bytes), S_OK);
    // The store clears the caller's pointer even when the destruction fails, so this copy is the
    // only way left to unlock and free the array.
    SAFEARRAY* locked = bytes.aByteArray;
    SafeArrayLock(locked);
    EXPECT_EQ(store->DestroyByteArrayInstance(&bytes), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(bytes.aByteArray, nullptr);
    SafeArrayUnlock(locked);
    SafeArrayDestroy(locked);
}

TEST_F(Store, SaysWhyItMadeNoArray)
{
    const auto store = GlobalStore();
    BShortStringArray texts = {};
    ByteSafeArray bytes = {};
    FltCoupleArray couples = {};
    EXPECT_EQ(store->CreateByteArrayInstance(1, nullptr), E_POINTER);
    EXPECT_EQ(store->DestroyFltCoupleArrayInstance(nullptr), E_POINTER);
    EXPECT_EQ(store->CreateByteArrayInstance(-1, &bytes), E_INVALIDARG);
    EXPECT_EQ(bytes.nCount, 0);

    // In 32 bits, these would take eight bytes.
    EXPECT_EQ(store->CreateShortStringArrayInstanceWSize(&texts, 0x20000001), E_OUTOFMEMORY);
    // 0x20000001 elements of eight bytes are 0x100000008 bytes, of which a 32-bit size would keep
    // 8.
    EXPECT_EQ(store->CreateFltCoupleArrayInstance(0x20000001, &couples), E_FAIL);
    EXPECT_EQ(texts.aBString, nullptr);
    EXPECT_EQ(couples.afCouples, nullptr);
}

TEST_F(Store, FindsTheTypeOfCouplesUnderTheLibrarysOwnLocaleOrFails)
{
    FltCoupleArray couples = {};
    std::vector<LCID> asked;
    const CImportHook unregistered(IMPORT(LoadRegTypeLib), [&](auto, REFGUID, WORD, WORD, LCID locale, ITypeLib**) {
        asked.push_back(locale);
        return TYPE_E_LIBNOTREGISTERED;
    });
    EXPECT_EQ(GlobalStore()->CreateFltCoupleArrayInstance(1, &couples), E_FAIL);
    EXPECT_EQ(couples.afCouples, nullptr);
    // One entry means one attempt: after the failure no other locale is tried.
    EXPECT_THAT(asked, ElementsAre(0x409));
}

} // namespace
} // namespace Testing
