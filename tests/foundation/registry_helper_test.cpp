#include "foundation/registry_helper.h"

#include "foundation/registry_delete.h"
#include "foundation/subkey_listing.h"
#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/native_registry.h"
#include "tests/support/planted_link.h"
#include "tests/support/settings_tree.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <array>
#include <set>
#include <thread>

namespace Testing
{
namespace
{

using namespace Win32Helper::RegistryHelper;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;
using Names = std::vector<std::wstring>;

class RegistryHelper : public testing::Test
{
protected:
    // Whether a call answered the code, and left one record of it under the helper's name.
    testing::AssertionResult Fails(EErrorCode answer, EErrorCode code, const std::wstring& helper)
    {
        const Names records = m_Log.Take();
        if (answer == code && records.size() == 1 &&
            records[0].starts_with(L"Error " + std::to_wstring(code) + L" (") &&
            records[0].ends_with(L") in function Win32Helper::RegistryHelper::" + helper))
        {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "answered " << answer << " with " << testing::PrintToString(records);
    }

    // A test takes the records that it expects.
    void TearDown() override { EXPECT_THAT(m_Log.Entries(), IsEmpty()); }

    HKEY Key() const { return m_Raw.Get(); }
    void DeleteKey() const { m_Tree.Root().DeleteTree(L"Scratch"); }

    void AddSubKeys(const Names& names) const
    {
        for (const std::wstring& name : names)
        {
            m_Raw.Create(name);
        }
    }

    // Takes a snapshot, while another program acts before each step of each walk.
    Names SnapshotWhile(const std::function<void(int walk, DWORD index)>& interfere) const
    {
        int walk = -1;
        const CImportHook hook(IMPORT(RegEnumKeyW), [&](auto original, HKEY key, DWORD index, auto... rest) {
            walk += index == 0;
            interfere(walk, index);
            return original(key, index, rest...);
        });
        Names names;
        EXPECT_EQ(SnapshotSubKeyNames(Key(), names), ERROR_SUCCESS);
        EXPECT_EQ(std::set(names.begin(), names.end()).size(), names.size()) << "a name is doubled";
        return names;
    }

    const CSettingsTree m_Tree;
    const CRawKey m_Raw = m_Tree.Root().Create(L"Scratch");
    CLogCapture m_Log;
};

TEST_F(RegistryHelper, AKeyNameMustNameExactlyOneKey)
{
    for (const std::wstring& name : {L"a"s, L"../My App.exe"s, std::wstring(255, L'n')})
    {
        EXPECT_EQ(CheckKeyName(name), kErr_None) << name;
    }
    for (const std::wstring& name : {L""s, L"a\\b"s, L"a\\"s, L"\0a"s, std::wstring(256, L'n')})
    {
        EXPECT_TRUE(Fails(CheckKeyName(name), kErr_InvalidParameter, L"CheckKeyName")) << name;
    }
}

TEST_F(RegistryHelper, CreatesAKeyOrOpensTheOneThatExists)
{
    CRegistryKey key;
    EXPECT_EQ(CreateSubKey(Key(), L"Lasting", REG_OPTION_NON_VOLATILE, key), kErr_None);
    EXPECT_EQ(CreateSubKey(Key(), L"Fleeting", REG_OPTION_VOLATILE, key), kErr_None);
    EXPECT_FALSE(m_Raw.Open(L"Lasting").IsVolatile());
    EXPECT_TRUE(m_Raw.Open(L"Fleeting").IsVolatile());

    EXPECT_TRUE(Fails(CreateSubKey(Key(), L"LASTING", 0, key), kErr_AlreadyExists, L"CreateSubKey"));
    CRawKey::Borrow(key.Get()).SetDword(L"Mark", 1);
    EXPECT_TRUE(m_Raw.Open(L"Lasting").HasValue(L"Mark"));

    DeleteKey();
    EXPECT_TRUE(Fails(CreateSubKey(Key(), L"Late", 0, key), kErr_CannotOpen, L"CreateSubKey"));
}

TEST_F(RegistryHelper, OpeningTellsAnAbsentKeyFromAFailure)
{
    CRegistryKey key;
    EXPECT_EQ(OpenSubKey(m_Tree.Root().Get(), L"GlobalControl\\Store", key), kErr_None);
    EXPECT_TRUE(key);
    EXPECT_EQ(TryOpenSubKey(Key(), L"Missing", key), kErr_None);
    EXPECT_FALSE(key);
    EXPECT_EQ(OpenSubKey(Key(), L"100%s", key), kErr_NotFound);
    EXPECT_THAT(m_Log.Take(), ElementsAre(L"Error 14 in function Win32Helper::RegistryHelper::OpenSubKey: 100%s"));

    EXPECT_FALSE(IsKeyDeleted(Key()));
    DeleteKey();
    m_Tree.Root().Create(L"Scratch\\Reborn");
    EXPECT_TRUE(IsKeyDeleted(Key()));
    EXPECT_EQ(TryOpenSubKey(Key(), L"Reborn", key), kErr_None);
    EXPECT_FALSE(key);

    const CImportHook hook(IMPORT(RegOpenKeyExW), [](auto, HKEY, LPCWSTR, DWORD, REGSAM access, HKEY*) {
        EXPECT_EQ(access, 0x2011Fu);
        return ERROR_ACCESS_DENIED;
    });
    EXPECT_EQ(OpenSubKey(Key(), L"Denied", key), kErr_CannotOpen);
    EXPECT_THAT(m_Log.Take(),
                ElementsAre(L"Win32Helper::RegistryHelper::TryOpenSubKeyError 5 Denied",
                            L"Error 5 (cannot open resource) in function Win32Helper::RegistryHelper::TryOpenSubKey"));
}

TEST_F(RegistryHelper, CountsAndNamesSubKeys)
{
    AddSubKeys({L"a", L"longest"});
    m_Raw.SetDword(L"Value", 1);
    DWORD count = 0;
    DWORD capacity = 0;
    EXPECT_EQ(GetValuesCount(Key(), count), kErr_None);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(GetSubKeysInfo(Key(), count, capacity), kErr_None);
    EXPECT_EQ(std::pair(count, capacity), std::pair(2ul, 8ul));

    Names names;
    EXPECT_EQ(GetSubKeyNames(Key(), 2, 8, names), kErr_None);
    EXPECT_THAT(names, ElementsAre(L"a", L"longest"));
    EXPECT_TRUE(Fails(GetSubKeyNames(Key(), 3, 8, names), kErr_NotFound, L"GetSubKeyNames"));
    EXPECT_TRUE(Fails(GetSubKeyNames(Key(), 2, 7, names), kErr_OutOfBounds, L"GetSubKeyNames"));
    EXPECT_THAT(names, ElementsAre(L"a"));

    std::optional<std::wstring> name;
    EXPECT_EQ(GetSubKeyName(Key(), 1, 8, name), kErr_None);
    EXPECT_EQ(name, L"longest");
    EXPECT_TRUE(Fails(GetSubKeyName(Key(), 2, 8, name), kErr_NotFound, L"GetSubKeyName"));
    EXPECT_TRUE(Fails(GetSubKeyName(Key(), 1, 7, name), kErr_OutOfBounds, L"GetSubKeyName"));

    DeleteKey();
    EXPECT_EQ(GetSubKeyName(Key(), 0, 8, name), kErr_None);
    EXPECT_EQ(name, std::nullopt);
    EXPECT_TRUE(Fails(GetSubKeyNames(Key(), 1, 8, names), kErr_CannotRead, L"GetSubKeyNames"));
    EXPECT_TRUE(Fails(GetValuesCount(Key(), count), kErr_CannotRead, L"GetValuesCount"));
    EXPECT_TRUE(Fails(GetSubKeysInfo(Key(), count, capacity), kErr_CannotRead, L"GetSubKeysInfo"));
    EXPECT_EQ(std::pair(count, capacity), std::pair(0ul, 0ul));
}

TEST_F(RegistryHelper, ListsAllSubKeysOrNone)
{
    const Names all = {L"a", std::wstring(256, L'n'), L"z"};
    AddSubKeys(all);
    Names names;
    EXPECT_EQ(ListSubKeys(Key(), names), kErr_None);
    EXPECT_EQ(names, all);
    {
        const CImportHook hook(IMPORT(RegEnumKeyW), [](auto original, HKEY key, DWORD index, auto... rest) {
            return index == 1 ? ERROR_ACCESS_DENIED : original(key, index, rest...);
        });
        EXPECT_EQ(ListSubKeys(Key(), names), kErr_None);
        EXPECT_THAT(names, IsEmpty());
        EXPECT_THAT(m_Log.Take(), ElementsAre(L"Error 6 (cannot read resource) in function "
                                              L"Win32Helper::RegistryHelper::GetSubKeyNames"));
    }
    DeleteKey();
    EXPECT_TRUE(Fails(ListSubKeys(Key(), names), kErr_CannotRead, L"GetSubKeysInfo"));
}

TEST_F(RegistryHelper, AListIsNotTakenFromAWalkThatAKeyCameOrWentIn)
{
    // Before the second name of the first walk: a deletion makes it skip "b", a new first key makes it read "a" twice.
    struct Case
    {
        std::function<void()> interfere;
        Names expected;
    };
    const Case cases[] = {
        {[&] { m_Raw.DeleteTree(L"a"); }, {L"b", L"stays", L"z"}},
        {[&] { AddSubKeys({L"0"}); }, {L"0", L"a", L"b", L"stays", L"z"}},
    };
    for (const Case& each : cases)
    {
        m_Raw.DeleteTree(L"0");
        AddSubKeys({L"a", L"b", L"stays", L"z"});
        int walk = -1;
        const CImportHook hook(IMPORT(RegEnumKeyW), [&](auto original, HKEY key, DWORD index, auto... rest) {
            walk += index == 0;
            if (walk == 0 && index == 1)
            {
                each.interfere();
            }
            return original(key, index, rest...);
        });
        Names names;
        EXPECT_EQ(ListSubKeys(Key(), names), kErr_None);
        EXPECT_EQ(names, each.expected);
    }
}

TEST_F(RegistryHelper, ASnapshotMissesNoKeyWhileOthersAreDeleted)
{
    // Each of the first two walks skips "stays".
    AddSubKeys({L"a", L"b", L"stays", L"z"});
    const Names names = SnapshotWhile([&](int walk, DWORD index) {
        if (walk + index == 2 && walk < 2)
        {
            m_Raw.DeleteTree(walk == 0 ? L"a" : L"b");
        }
    });
    EXPECT_THAT(names, ElementsAre(L"stays", L"z"));
}

TEST_F(RegistryHelper, ASnapshotMissesNoKeyWhileOneComesAndGoesUnseen)
{
    // Each of the first two walks reads "b" twice, then skips "stays".
    AddSubKeys({L"b", L"stays", L"z"});
    const Names names = SnapshotWhile([&](int walk, DWORD index) {
        if (walk < 2)
        {
            index == 1 ? AddSubKeys({L"a"}) : m_Raw.DeleteTree(L"a");
        }
    });
    EXPECT_THAT(names, ElementsAre(L"b", L"stays", L"z"));
}

TEST_F(RegistryHelper, ASnapshotMissesNoKeyThatTwoWalksSkipAlike)
{
    // Each of the first two walks finds "a", and skips "stays" when it goes. The third finds it gone.
    AddSubKeys({L"a", L"b", L"stays", L"z"});
    const Names names = SnapshotWhile([&](int walk, DWORD index) {
        if (walk < 2 && index == 0)
        {
            AddSubKeys({L"a"});
        }
        if (walk < 2 && index == 2)
        {
            m_Raw.DeleteTree(L"a");
        }
    });
    EXPECT_THAT(names, ElementsAre(L"b", L"stays", L"z"));
}

TEST_F(RegistryHelper, ASnapshotEndsEvenIfTheKeysNeverComeToRest)
{
    // Every walk reads a key that the next does not find, and all but the first skip "stays" for it.
    AddSubKeys({L"stays", L"z"});
    const Names names = SnapshotWhile([&](int walk, DWORD index) {
        if (index == 0)
        {
            AddSubKeys({std::to_wstring(walk)});
        }
        if (index == (walk == 0 ? 3 : 1))
        {
            m_Raw.DeleteTree(std::to_wstring(walk));
        }
    });
    EXPECT_THAT(names, IsSupersetOf({L"stays", L"z"}));
}

// Makes four keys among the others below Scratch and deletes them again, in bursts, until it is told to stop. Between
// bursts it writes values, which leave the subkeys at rest for about as long as a walk takes.
PROCESS_ROLE(SiblingChurner)
{
    const CRawKey key = CSettingsRoot(arguments[0]).Key(L"Scratch");
    const CSignal churning(arguments[0], L"churning");
    const CSignal stop(arguments[0], L"stop");
    const Names siblings = {L"Stays4+0", L"Stays4+1", L"Stays4+2", L"Stays4+3"};
    while (!stop.IsSet())
    {
        for (int round = 0; round < 8; ++round)
        {
            for (const std::wstring& name : siblings)
            {
                key.Create(name);
            }
            for (const std::wstring& name : siblings)
            {
                key.DeleteTree(name);
            }
        }
        for (DWORD write = 0; write < 32; ++write)
        {
            key.SetDword(L"Rest", write);
        }
        churning.Set();
    }
}

TEST_F(RegistryHelper, AListMissesNoKeyThatStaysWhileAPeerMakesAndDeletesOthers)
{
    // The peer's keys stand before the last five of ten, which each of its deletes moves. Lookers that list at once
    // mingle more of its changes with their walks.
    constexpr int kLookers = 4;
    constexpr int kLooksEach = 150;
    std::set<std::wstring> staying;
    for (int number = 0; number < 10; ++number)
    {
        staying.insert(L"Stays" + std::to_wstring(number));
    }
    AddSubKeys({staying.begin(), staying.end()});
    const CSignal churning(m_Tree.ProductId(), L"churning");
    const CSignal stop(m_Tree.ProductId(), L"stop");
    const CChildProcess churner(SiblingChurner, {m_Tree.ProductId()});
    ASSERT_TRUE(churning.Wait());

    std::atomic<int> misses = 0;
    {
        std::array<std::jthread, kLookers> lookers;
        for (std::jthread& looker : lookers)
        {
            looker = std::jthread([&] {
                for (int look = 0; look < kLooksEach; ++look)
                {
                    Names names;
                    EXPECT_EQ(ListSubKeys(Key(), names), kErr_None);
                    misses += std::ranges::includes(std::set(names.begin(), names.end()), staying) ? 0 : 1;
                }
            });
        }
    }
    stop.Set();
    EXPECT_EQ(churner.Wait(), 0u);
    EXPECT_EQ(misses, 0) << "in " << kLookers * kLooksEach << " looks";
}

// ---- Deletes

TEST_F(RegistryHelper, ADeleteTakesALinkItselfAndNeverWhatItLeadsTo)
{
    using enum CPlantedLink::ETarget;
    const struct
    {
        const char* what;
        LSTATUS (*remove)(HKEY parent, const wchar_t* name);
        CPlantedLink::ETarget target;
    } deletes[] = {
        {"a tree", [](HKEY parent, const wchar_t* name) { return DeleteTree(parent, name); }, Tree},
        {"a key", Win32Helper::RegistryHelper::DeleteKey, Leaf},
    };
    for (const auto& [what, remove, target] : deletes)
    {
        SCOPED_TRACE(what);
        const CPlantedLink link(m_Raw, L"Theirs", target);
        const CPlantedLink below(m_Raw.Create(L"Ours"), L"Theirs", target);
        EXPECT_EQ(remove(Key(), L"Theirs"), ERROR_SUCCESS);
        EXPECT_FALSE(link.IsLinkThere());
        EXPECT_TRUE(link.IsTargetWhole());

        // A key's delete refuses a key that holds one; a tree's deletes the link below and the key.
        EXPECT_EQ(remove(Key(), L"Ours"), target == Leaf ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
        EXPECT_EQ(m_Raw.HasKey(L"Ours"), target == Leaf);
        EXPECT_TRUE(below.IsTargetWhole());
        m_Raw.DeleteTree(L"Ours");

        // An empty name would be the parent.
        EXPECT_EQ(remove(Key(), L""), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(remove(Key(), L"Absent"), ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(m_Tree.Root().HasKey(L"Scratch"));
    }
}

TEST_F(RegistryHelper, ATreeAsDeepAsTheRegistryHoldsIsDeletedOrLeftWhole)
{
    const CRawKey deepest = m_Raw.Create(L"Tree").CreateChain(L"Level", kMaxKeyDepth - 2).Create(L"Deepest");
    deepest.SetDword(L"Deepest", 1);
    {
        // The last key that the delete opens is refused, so it deletes none. While the deepest stands, all above do.
        const CImportHook hook(IMPORT(RegOpenKeyExW), RefusingToOpenItself(L"Deepest"));
        EXPECT_EQ(DeleteTree(Key(), L"Tree"), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(deepest.GetDword(L"Deepest"), 1u);

    EXPECT_EQ(DeleteTree(Key(), L"Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(m_Raw.HasKey(L"Tree"));
}

TEST_F(RegistryHelper, ATreeOfMoreKeysThanADeleteHoldsGoesInPasses)
{
    // A pass holds 4,096 keys. Where the key itself stays, only the end of the walk tells that there are more.
    for (int number = 0; number < 4100; ++number)
    {
        m_Raw.Create(std::to_wstring(number));
    }
    m_Raw.SetDword(L"Value", 1);
    EXPECT_EQ(DeleteTree(Key(), nullptr), ERROR_SUCCESS);
    EXPECT_THAT(m_Raw.Snapshot(), IsEmpty());
}

TEST_F(RegistryHelper, WritesEachKindOfValue)
{
    const std::byte bytes[] = {std::byte{1}, std::byte{0}, std::byte{3}};
    EXPECT_EQ(SetDwValue(Key(), L"Number", 0x80000001), kErr_None);
    EXPECT_EQ(SetFloatValue(Key(), L"Float", -1.5f), kErr_None);
    EXPECT_EQ(SetStringValue(Key(), L"Text", L"a\u20AC"), kErr_None);
    EXPECT_EQ(SetStringValue(Key(), L"Guid", IID_IUnknown), kErr_None);
    EXPECT_EQ(SetBinaryValue(Key(), L"Bytes", bytes), kErr_None);
    EXPECT_EQ(SetBinaryValue(Key(), L"Empty", {}), kErr_None);

    const RawValues expected = {
        {L"Number", {REG_DWORD, {1, 0, 0, 0x80}}},
        {L"Float", {REG_DWORD, {0, 0, 0xC0, 0xBF}}},
        {L"Text", {REG_SZ, {'a', 0, 0xAC, 0x20, 0, 0}}},
        {L"Guid", {REG_SZ, BytesOf(L"{00000000-0000-0000-C000-000000000046}")}},
        {L"Bytes", {REG_BINARY, {1, 0, 3}}},
        {L"Empty", {REG_BINARY, {}}},
    };
    EXPECT_EQ(m_Raw.Values(), expected);
}

TEST_F(RegistryHelper, AFailedWriteSaysWhy)
{
    const auto expectFailure = [&](HKEY key, EErrorCode code) {
        EXPECT_TRUE(Fails(SetDwValue(key, L"V", 1), code, L"SetDwValue"));
        EXPECT_TRUE(Fails(SetFloatValue(key, L"V", 1), code, L"SetDwValue"));
        EXPECT_TRUE(Fails(SetBinaryValue(key, L"V", {}), code, L"SetBinaryValue"));
        EXPECT_TRUE(Fails(SetStringValue(key, L"V", GUID()), code, L"SetStringValue"));
        EXPECT_TRUE(Fails(SetStringValue(key, L"V", L""), key ? code : kErr_CannotWrite, L"SetStringValue"));
    };
    EXPECT_TRUE(Fails(SetStringValue(Key(), L"V", nullptr), kErr_InvalidParameter, L"SetStringValue"));
    expectFailure(nullptr, kErr_InvalidParameter);
    expectFailure(m_Raw.Open(L"", KEY_READ).Get(), kErr_CannotWrite);
    DeleteKey();
    expectFailure(Key(), kErr_Unavailable);
    const CImportHook hook(IMPORT(RegSetValueExW), Returning(ERROR_FILE_NOT_FOUND));
    expectFailure(Key(), kErr_NotFound);
}

TEST_F(RegistryHelper, ReadsNumbersAndFlags)
{
    m_Raw.SetDword(L"Zero", 0);
    m_Raw.SetDword(L"High", 0x100);
    m_Raw.SetBytes(L"Four", Bytes(4));
    m_Raw.SetBytes(L"Eight", Bytes(8));
    m_Raw.Set(L"Short", {REG_DWORD, {1, 0}});

    std::optional<DWORD> number;
    EXPECT_EQ(TryGetDwValue(Key(), L"High", number), kErr_None);
    EXPECT_EQ(number, 0x100u);
    EXPECT_EQ(TryGetDwValue(Key(), L"Missing", number), kErr_None);
    EXPECT_EQ(number, std::nullopt);
    EXPECT_TRUE(Fails(TryGetDwValue(Key(), L"Eight", number), kErr_CannotRead, L"TryGetDwValue"));
    EXPECT_TRUE(Fails(TryGetDwValue(Key(), L"Short", number), kErr_CannotRead, L"TryGetDwValue"));

    for (const auto read : {GetBoolValue, GetOptionalFlag})
    {
        bool flag = true;
        EXPECT_TRUE(read(Key(), L"Zero", flag) == kErr_None && !flag);
        EXPECT_TRUE(read(Key(), L"High", flag) == kErr_None && flag);
        EXPECT_TRUE(Fails(read(Key(), L"Four", flag), kErr_InvalidParameter, L"TryGetDwValue") && flag);
        const EErrorCode absent = read(Key(), L"Missing", flag);
        EXPECT_TRUE(read == GetBoolValue ? Fails(absent, kErr_NotFound, L"GetBoolValue") : absent == kErr_None);
        EXPECT_FALSE(flag);
    }
}

TEST_F(RegistryHelper, ATextIsAlwaysTerminatedAndStaysInsideItsBuffer)
{
    const struct
    {
        Bytes stored;
        std::wstring text;
        bool fits; // Into three characters and a terminator.
    } cases[] = {
        {BytesOf(L"abc"), L"abc", true},
        {BytesOf(L"abcd"), L"abcd", false},
        {BytesOf(L"a\0b"), L"a", true},
        {{}, L"", true},
        {BytesOf(L"abc"s), L"abc", true},
        {BytesOf(L"abcd"s), L"abcd", false},
        {{'a'}, L"", true},
        {{'a', 0, 'b', 0, 'c', 0, 'd'}, L"abc", true},
        {BytesOf(std::wstring(MAX_PATH, L'x')), std::wstring(MAX_PATH, L'x'), false},
        {BytesOf(std::wstring(40000, L'x')), std::wstring(40000, L'x'), false},
    };
    for (const auto& [stored, text, fits] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(stored));
        m_Raw.Set(L"Text", {REG_SZ, stored});
        ASSERT_EQ(m_Raw.GetValue(L"Text")->bytes, stored);

        wchar_t buffer[] = L"######";
        const EErrorCode code = GetStringValue(Key(), L"Text", std::span(buffer, 4));
        EXPECT_TRUE(fits ? code == kErr_None : Fails(code, kErr_CannotWrite, L"TryGetStringValue"));
        EXPECT_EQ(buffer, fits ? text : L"");
        EXPECT_STREQ(buffer + 4, L"##");

        std::wstring whole = L"stale";
        EXPECT_EQ(GetStringValue(Key(), L"Text", whole), kErr_None);
        EXPECT_EQ(whole, text);
    }
}

TEST_F(RegistryHelper, ATextThatIsAbsentOrOfAnotherKindIsNotRead)
{
    m_Raw.Set(L"Expandable", {REG_EXPAND_SZ, BytesOf(L"abc")});
    wchar_t buffer[8] = L"stale";
    bool found = true;
    EXPECT_TRUE(TryGetStringValue(Key(), L"Missing", buffer, found) == kErr_None && !found);
    EXPECT_TRUE(TryGetStringValue(Key(), L"Expandable", buffer, found, REG_EXPAND_SZ) == kErr_None && found);
    EXPECT_TRUE(Fails(GetStringValue(Key(), L"Missing", buffer), kErr_NotFound, L"GetStringValue"));
    EXPECT_TRUE(Fails(GetStringValue(Key(), L"Expandable", buffer), kErr_InvalidParameter, L"TryGetStringValue"));
    EXPECT_STREQ(buffer, L"");

    std::wstring text = L"kept";
    EXPECT_TRUE(Fails(GetStringValue(Key(), L"Missing", text), kErr_NotFound, L"GetStringValue"));
    EXPECT_TRUE(Fails(GetStringValue(Key(), L"Expandable", text), kErr_InvalidParameter, L"TryGetStringValue"));
    EXPECT_EQ(text, L"kept");
}

TEST_F(RegistryHelper, ReadsAGuidAndTakesAnyOtherShortTextForTheNullOne)
{
    m_Raw.SetText(L"Longest", GuidText(IID_IUnknown) + L"1");
    m_Raw.SetText(L"TooLong", GuidText(IID_IUnknown) + L"12");
    m_Raw.SetText(L"Other", L"Default");

    GUID id = {};
    EXPECT_EQ(GetGuidValue(Key(), L"Longest", id), kErr_None);
    EXPECT_TRUE(Fails(GetGuidValue(Key(), L"TooLong", id), kErr_CannotWrite, L"TryGetStringValue"));
    EXPECT_TRUE(Fails(GetGuidValue(Key(), L"Missing", id), kErr_NotFound, L"GetGuidValue"));
    EXPECT_EQ(id, IID_IUnknown);

    EXPECT_EQ(GetGuidValue(Key(), L"Other", id), kErr_None);
    EXPECT_EQ(id, GUID());
    EXPECT_THAT(m_Log.Take(), ElementsAre(L"Error 11 in function Common::GUID::StringToGuid: Guid string bad format"));
}

TEST_F(RegistryHelper, ReadsBytesOrTellsTheirSize)
{
    m_Raw.SetBytes(L"Three", {1, 2, 3});
    m_Raw.SetDword(L"Number", 1);
    std::array<std::byte, 4> buffer = {};
    std::optional<DWORD> size;
    const auto read = [&](const wchar_t* name, std::size_t room) {
        size = 99;
        return TryGetBinaryValue(Key(), name, {room > 0 ? buffer.data() : nullptr, room}, size);
    };

    EXPECT_TRUE(read(L"Three", 4) == kErr_None && size == 3u);
    EXPECT_THAT(BytesOf(buffer), ElementsAre(1, 2, 3, 0));
    EXPECT_TRUE(read(L"Three", 0) == kErr_None && size == 3u);
    EXPECT_TRUE(Fails(read(L"Three", 2), kErr_OutOfBounds, L"TryGetBinaryValue") && size == 3u);
    EXPECT_TRUE(read(L"Missing", 4) == kErr_None && !size);
    EXPECT_TRUE(Fails(read(L"Number", 4), kErr_InvalidParameter, L"TryGetBinaryValue"));
    EXPECT_TRUE(Fails(read(L"Number", 2), kErr_InvalidParameter, L"TryGetBinaryValue"));
}

TEST_F(RegistryHelper, AFailedReadSaysWhy)
{
    const auto expectFailure = [&](HKEY key, EErrorCode code, EErrorCode textCode) {
        std::optional<DWORD> number;
        std::wstring text;
        GUID id = {};
        EXPECT_TRUE(Fails(TryGetDwValue(key, L"V", number), code, L"TryGetDwValue"));
        EXPECT_TRUE(Fails(TryGetBinaryValue(key, L"V", {}, number), code, L"TryGetBinaryValue"));
        EXPECT_TRUE(Fails(GetStringValue(key, L"V", text), textCode, L"TryGetStringValue"));
        EXPECT_TRUE(Fails(GetGuidValue(key, L"V", id), textCode, L"TryGetStringValue"));
    };
    expectFailure(nullptr, kErr_InvalidParameter, kErr_InvalidParameter);
    expectFailure(m_Raw.Open(L"", KEY_SET_VALUE).Get(), kErr_CannotRead, kErr_CannotWrite);
    DeleteKey();
    expectFailure(Key(), kErr_Unavailable, kErr_Unavailable);
}

} // namespace
} // namespace Testing
