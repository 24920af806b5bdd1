#include "automation/objects/setting.h"

#include "tests/automation/loaded_product.h"

#include <bit>

namespace Testing
{
namespace
{

// The table has no enabled global setting of an array type, so this one poses as each.
constexpr EAudioGraphSetting kId = kSet_RenderManualDeviceId;
const std::wstring kName = L"kSet_RenderManualDeviceId";

// Each kind of array says how a client makes, reads and writes it, and gives some values with their stored form.
template <class Plain>
struct PlainKind
{
    using Cell = Plain;
    using Value = Plain;

    static Cell ToCell(Value value) { return value; }
    static Value ToValue(Cell cell) { return cell; }
    static Value Sample(int index) { return static_cast<Value>(index + 1); }
    static Bytes Stored(const std::vector<Value>& values) { return BytesOf(values); }
};

struct OfFloats : PlainKind<float>
{
    using Record = FltArray;
    static constexpr auto kType = kSetT_FloatArray;
    static constexpr auto kGet = &ICVSetting::GetFltArraySetting;
    static constexpr auto kSet = &ICVSetting::SetFltArraySetting;
    static void Create(ICVStore&, LONG count, Record& record)
    {
        record = {SafeArrayCreateVector(VT_R4, 0, count), count};
    }
};

struct OfBytes : PlainKind<BYTE>
{
    using Record = ByteSafeArray;
    static constexpr auto kType = kSetT_ByteArray;
    static constexpr auto kGet = &ICVSetting::GetByteArraySetting;
    static constexpr auto kSet = &ICVSetting::SetByteArraySetting;
    static void Create(ICVStore& store, LONG count, Record& record) { store.CreateByteArrayInstance(count, &record); }
};

struct OfCouples : PlainKind<std::array<float, 2>>
{
    using Record = FltCoupleArray;
    static constexpr auto kType = kSetT_FloatCoupleArray;
    static constexpr auto kGet = &ICVSetting::GetFltCoupleArraySetting;
    static constexpr auto kSet = &ICVSetting::SetFltCoupleArraySetting;
    static void Create(ICVStore& store, LONG count, Record& record)
    {
        store.CreateFltCoupleArrayInstance(count, &record);
    }
    static Value Sample(int index) { return {1, static_cast<float>(index)}; }
};

struct OfTexts
{
    using Record = BShortStringArray;
    using Cell = BSTR;
    using Value = std::wstring;
    static constexpr auto kType = kSetT_ShortStringArray;
    static constexpr auto kGet = &ICVSetting::GetStringArraySetting;
    static constexpr auto kSet = &ICVSetting::SetStringArraySetting;
    static void Create(ICVStore& store, LONG count, Record& record)
    {
        store.CreateShortStringArrayInstanceWSize(&record, count);
    }

    static Cell ToCell(const Value& text) { return text.empty() ? nullptr : SysAllocString(text.c_str()); }
    static Value ToValue(Cell cell) { return cell ? Value(cell, SysStringLen(cell)) : L"(null)"; }
    static Value Sample(int index) { return L"text " + std::to_wstring(index); }

    static Bytes Stored(const std::vector<Value>& texts)
    {
        std::wstring slots;
        for (Value text : texts)
        {
            text.resize(512);
            slots += text;
        }
        return BytesOf(slots);
    }
};

DECLARE_UNIQUE_RESOURCE(CSafeArray, SAFEARRAY*, SafeArrayDestroy);

template <class Kind>
class ArraySetting : public ThreeStreams
{
protected:
    using Values = std::vector<typename Kind::Value>;
    using Record = typename Kind::Record;

    void SetUp() override
    {
        Load();
        auto traits = AudioGraphSettings::SettingTraitsTable[kId];
        traits.type = Kind::kType;
        m_Setting = Com::Make<CCVSetting>(
            AudioGraphSettings::StoreContext{.values = m_State->globalSettings, .route = m_State->route}, traits);
    }

    static Values Samples(std::initializer_list<int> indexes)
    {
        Values values;
        std::ranges::transform(indexes, std::back_inserter(values), Kind::Sample);
        return values;
    }

    static SAFEARRAY* ArrayOf(const Record& record)
    {
        const auto& [array, count] = record;
        return array;
    }

    static std::span<typename Kind::Cell> CellsOf(const Record& record)
    {
        return {static_cast<typename Kind::Cell*>(ArrayOf(record)->pvData), ArrayOf(record)->rgsabound[0].cElements};
    }

    static Values ValuesOf(const Record& record)
    {
        EXPECT_EQ(ArrayOf(record)->cLocks, 0U);
        Values values;
        std::ranges::transform(CellsOf(record), std::back_inserter(values), Kind::ToValue);
        return values;
    }

    // The array lasts until the test ends.
    SAFEARRAY* Keep(SAFEARRAY* array) { return m_Arrays.emplace_back(array).Get(); }

    Record MakeRecord(const Values& values)
    {
        Record record = {};
        Kind::Create(*GlobalStore().Get(), static_cast<LONG>(values.size()), record);
        Keep(ArrayOf(record));
        std::ranges::transform(values, CellsOf(record).begin(), Kind::ToCell);
        return record;
    }

    HRESULT Read(Record& record) const { return (m_Setting.Get()->*Kind::kGet)(&record); }
    HRESULT Write(const Record& record) const { return (m_Setting.Get()->*Kind::kSet)(record); }

    bool Announces(const Values& values)
    {
        EXPECT_EQ(Write(MakeRecord(values)), S_OK);
        return !m_Client.TakeEvents().empty();
    }

    void Store(const Values& values) const
    {
        StoreArray(m_Tree.GlobalStore(), kName, Kind::Stored(values), static_cast<DWORD>(values.size()));
    }

    ComPtr<ICVSetting> m_Setting;
    std::vector<CSafeArray> m_Arrays;
};

using Kinds = testing::Types<OfFloats, OfBytes, OfCouples, OfTexts>;
TYPED_TEST_SUITE(ArraySetting, Kinds);

TYPED_TEST(ArraySetting, WritesAsManyAsTheRecordCountsAndAnnouncesOnlyAChange)
{
    auto record = this->MakeRecord(this->Samples({0, 1, 2}));
    record.nCount = 2;
    EXPECT_EQ(this->Write(record), S_OK);
    for (const CRawKey& key : {this->m_Tree.GlobalStore(), this->m_Tree.Stream(2)})
    {
        EXPECT_EQ(key.GetBytes(kName), TypeParam::Stored(this->Samples({0, 1})));
        EXPECT_EQ(key.GetDword(kName + L"Count"), 2U);
    }
    EXPECT_THAT(this->m_Client.TakeEvents(), ElementsAre(Event{L"GlobalSettingChanged", {}, kId}));
    EXPECT_EQ(this->ValuesOf(record), this->Samples({0, 1, 2}));

    EXPECT_FALSE(this->Announces(this->Samples({0, 1})));
    EXPECT_TRUE(this->Announces(this->Samples({0, 2})));
    EXPECT_TRUE(this->Announces(this->Samples({0})));

    EXPECT_EQ(this->Write({nullptr, 0}), S_OK);
    EXPECT_EQ(this->m_Tree.GlobalStore().GetDword(kName + L"Count"), 0U);
    EXPECT_EQ(this->Read(record), S_OK);
    EXPECT_EQ(record.nCount, 0);
}

TYPED_TEST(ArraySetting, TellsTheCountNeededOrFillsTheFirstCells)
{
    this->Store(this->Samples({0, 1}));
    typename TestFixture::Record none = {};
    EXPECT_EQ(this->Read(none), TYPE_E_BUFFERTOOSMALL);
    EXPECT_EQ(none.nCount, 2);

    auto record = this->MakeRecord(this->Samples({7, 8, 9}));
    record.nCount = 1;
    EXPECT_EQ(this->Read(record), TYPE_E_BUFFERTOOSMALL);
    EXPECT_EQ(record.nCount, 2);
    EXPECT_EQ(this->ValuesOf(record), this->Samples({7, 8, 9}));

    record.nCount = 3;
    EXPECT_EQ(this->Read(record), S_OK);
    EXPECT_EQ(record.nCount, 2);
    EXPECT_EQ(this->ValuesOf(record), this->Samples({0, 1, 9}));

    this->m_Tree.Root().DeleteTree(L"GlobalControl");
    record.nCount = 3;
    EXPECT_EQ(this->Read(record), E_FAIL);
    EXPECT_EQ(record.nCount, 3);
}

TYPED_TEST(ArraySetting, AValueLongerThanItsCountFailsWhateverTheRecordHolds)
{
    StoreArray(this->m_Tree.GlobalStore(), kName, TypeParam::Stored(this->Samples({0, 1, 2})), 2);
    typename TestFixture::Record none = {};
    EXPECT_EQ(this->Read(none), E_FAIL);
    EXPECT_EQ(none.nCount, 0);

    for (const LONG size : {2, 3, 8})
    {
        const typename TestFixture::Values old(size, TypeParam::Sample(7));
        auto record = this->MakeRecord(old);
        EXPECT_EQ(this->Read(record), E_FAIL) << size;
        EXPECT_EQ(record.nCount, size);
        EXPECT_EQ(this->ValuesOf(record), old);
    }
}

TYPED_TEST(ArraySetting, RefusesARecordThatDoesNotHoldWhatItSays)
{
    this->Store(this->Samples({0}));
    const auto sound = [&] { return this->ArrayOf(this->MakeRecord(this->Samples({7, 8}))); };
    SAFEARRAY* fromOne = sound();
    fromOne->rgsabound[0].lLbound = 1;
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(fromOne, &type);
    ComPtr<IRecordInfo> cell;
    SafeArrayGetRecordInfo(fromOne, cell.GetAddressOf());
    SAFEARRAYBOUND square[] = {{2, 0}, {2, 0}};
    const std::map<std::size_t, VARTYPE> ofSameSize = {{1, VT_I1}, {4, VT_I4}, {8, VT_R8}};

    const std::pair<const char*, typename TestFixture::Record> cases[] = {
        {"missing", {nullptr, 1}},
        {"negative", {sound(), -1}},
        {"short", {sound(), 3}},
        {"numbered from 1", {fromOne, 2}},
        {"two dimensions", {this->Keep(SafeArrayCreateEx(type, 2, square, cell.Get())), 2}},
        {"other type", {this->Keep(SafeArrayCreateVector(ofSameSize.at(fromOne->cbElements), 0, 2)), 2}},
    };
    const RawValues before = this->m_Tree.Root().Snapshot();
    for (const auto& [fault, given] : cases)
    {
        auto record = given;
        EXPECT_EQ(this->Write(record), E_INVALIDARG) << fault;
        EXPECT_EQ(this->Read(record), E_INVALIDARG) << fault;
        EXPECT_EQ(record.nCount, given.nCount) << fault;
    }
    EXPECT_EQ(this->m_Tree.Root().Snapshot(), before);
}

using CoupleSetting = ArraySetting<OfCouples>;

TEST_F(CoupleSetting, AFewRoundingsAreNoChange)
{
    const auto aboveOne = [](int steps) { return std::bit_cast<float>(std::bit_cast<int>(1.0F) + steps); };
    const std::tuple<float, float, bool> cases[] = {
        {aboveOne(4), 1, false}, {aboveOne(5), 1, true}, {0, 0, false}, {INFINITY, INFINITY, true}, {NAN, NAN, true},
    };
    for (const auto& [stored, written, changed] : cases)
    {
        Store({{stored, 2}});
        EXPECT_EQ(Announces({{written, 2}}), changed) << stored;
        Store({{2, stored}});
        EXPECT_EQ(Announces({{2, written}}), changed) << stored;
    }
}

using TextArraySetting = ArraySetting<OfTexts>;

TEST_F(TextArraySetting, CutsATextAtItsSlotAndTakesNullAsEmpty)
{
    const Values written = {std::wstring(600, L'a'), L"next", L""};
    EXPECT_TRUE(Announces(written));
    EXPECT_EQ(m_Tree.GlobalStore().GetBytes(kName), OfTexts::Stored(written));

    Record record = MakeRecord({L"", L"old", L"old"});
    EXPECT_EQ(Read(record), S_OK);
    EXPECT_THAT(ValuesOf(record), ElementsAre(std::wstring(512, L'a'), L"next", L""));

    Store({std::wstring(L"same\0leftover", 13)});
    EXPECT_FALSE(Announces({L"same"}));
}

} // namespace
} // namespace Testing
