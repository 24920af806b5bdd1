/*
 * Checks how the registry repository stores each type and what it makes of data that is damaged,
 * badly counted, being rewritten or refused. Scalars are one DWORD; texts and arrays are binary
 * data with their count of elements in a second value beside it. A caller offers a buffer with its
 * capacity in count, and finds the count it needs there when that is too small. Data shorter than
 * its count can still be read, up to its last whole element, while data longer than its count
 * cannot.
 */
#include "persistence/engine/registry_settings_repository.h"

#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"
#include "tests/support/waiting.h"

#include <gmock/gmock.h>

#include <map>
#include <numeric>
#include <thread>

using namespace AudioGraphSettings;
using testing::ElementsAre;

namespace Testing
{
namespace
{

// The repository does not look at a setting's type, so one setting serves for all eight.
constexpr EAudioGraphSetting kId = kSet_DeviceId;
// The data is stored under the setting's own name, and its count under that name with Count added.
const std::wstring kName = L"kSet_DeviceId";
const std::wstring kCountName = L"kSet_DeviceIdCount";

class RegistryRepository : public testing::Test
{
protected:
    template <class Value>
    void ExpectEncoding(const Value& value, const RawValue& stored, std::optional<DWORD> count = std::nullopt)
    {
        // Each call gets a key of its own, so no count left by an earlier value can spoil the
        // number of values expected below.
        const CRawKey key = m_Key.Create(GuidText(NewGuid()));
        CRegistrySettingsRepository repository(key.Get());
        ASSERT_EQ(repository.WriteSetting(kId, value), kErr_None);
        EXPECT_EQ(key.GetValue(kName), stored);
        EXPECT_EQ(key.GetDword(kCountName), count);
        EXPECT_EQ(key.Values().size(), count ? 2u : 1u);

        Value read = {};
        ASSERT_EQ(ReadWholeSetting(repository, kId, read, 0), kErr_None);
        if constexpr (Scalar<Value>)
        {
            EXPECT_EQ(read, value);
        }
        else
        {
            EXPECT_EQ(BytesOf(read), BytesOf(value));
        }
    }

    // Stores three elements (a text's terminator among them) with each kind of count, and reads them into buffers of
    // several sizes.
    template <class Element>
    void ExpectEachCountedForm()
    {
        constexpr std::size_t kSize = sizeof(Element);
        constexpr bool kIsText = std::is_same_v<Element, wchar_t>;
        Bytes sample = BytesOf(L"ab");
        if constexpr (!kIsText)
        {
            sample.resize(3 * kSize);
            std::iota(sample.begin(), sample.end(), BYTE{1});
        }

        // elements and extraBytes give the size of the data, and count is what is stored beside
        // it. The terminator is not part of a text, so three sound elements give two characters.
        // One byte short costs an array its last element, but a text only its terminator.
        const struct
        {
            const char* form;
            std::size_t elements;
            int extraBytes;
            DWORD count;
            std::optional<std::size_t> arrayRead, textRead; // The elements read. None: it cannot be read.
        } cases[] = {
            {"sound", 3, 0, 3, 3, 2},
            {"a larger count", 3, 0, 5, 3, 2},
            {"the largest count", 3, 0, MAXDWORD, 3, 2},
            {"the last element cut short", 3, -1, 3, 2, 2},
            {"the last element cut short and a larger count", 3, -1, 5, 2, 2},
            {"nothing", 0, 0, 0, 0, 0},
            {"a count and no data", 0, 0, 3, 0, 0},
            {"a smaller count", 3, 0, 2, std::nullopt, std::nullopt},
            {"a byte more", 3, 1, 3, std::nullopt, std::nullopt},
            {"count 0", 3, 0, 0, std::nullopt, std::nullopt},
        };
        for (const auto& [form, elements, extraBytes, count, arrayRead, textRead] : cases)
        {
            Bytes data = sample;
            // An extraBytes of -1 wraps when it is added to the unsigned product, and the sum
            // still comes out one less: 3 floats give 11 bytes.
            data.resize(elements * kSize + extraBytes, 0x7F);
            StoreArray(m_Key, kName, data, count);
            const std::optional<std::size_t> expected = kIsText ? textRead : arrayRead;
            // Three sound elements need 2 for a text, which leaves out the terminator, and 3 for
            // an array. So 2 just takes the text but makes the array ask.
            for (const std::size_t capacity : {0, 2, 3, 8})
            {
                SCOPED_TRACE(testing::Message() << kSize << "-byte elements, " << form << ", capacity " << capacity);
                CLogCapture log;
                std::vector<Element> read;
                bool asked = false;
                const EErrorCode code = ReadOffering(capacity, read, asked);
                EXPECT_EQ(code, expected ? kErr_None : kErr_CannotRead);
                if (expected)
                {
                    EXPECT_EQ(BytesOf(read), Bytes(data.begin(), data.begin() + *expected * kSize));
                }
                // Only the reader speaks: no buffer was too small for data that no buffer would take.
                const std::wstring reader = kIsText ? L"ReadSetting" : L"ReadArraySetting";
                const std::wstring record = L"AudioGraphSettings::CRegistrySettingsRepository::" + reader;
                std::vector<std::wstring> records;
                // A read that succeeds at once logs nothing. One that had to ask logs a single 10
                // for its first try, and the second adds nothing; data that cannot be read logs a
                // single 6, whatever the capacity.
                if (!expected || asked)
                {
                    records.push_back((expected ? L"10 " : L"6 ") + record);
                }
                EXPECT_EQ(log.TakeRecords(), records);
            }
        }
    }

    // Reads with the capacity given and, if that is too small, once more with the count asked for, which must do.
    template <class Element>
    EErrorCode ReadOffering(std::size_t capacity, std::vector<Element>& read, bool& asked)
    {
        constexpr std::size_t kMostAsked = 16; // None of the values holds more.
        read.assign(capacity + 1, {});         // A text's terminator.
        ArrayBuffer<Element> buffer = {read.data(), capacity};
        EErrorCode code = m_Repository.ReadSetting(kId, buffer);
        asked = code == kErr_OutOfBounds;
        if (code == kErr_OutOfBounds && buffer.count <= kMostAsked)
        {
            EXPECT_GT(buffer.count, capacity);
            read.assign(buffer.count + 1, {});
            // The assignment may have moved the elements, so the buffer must point at them anew.
            // Its count already holds the number asked for and serves as the new capacity.
            buffer.elements = read.data();
            code = m_Repository.ReadSetting(kId, buffer);
            EXPECT_NE(code, kErr_OutOfBounds) << "asked in vain for " << buffer.count;
        }
        read.resize(code == kErr_None ? buffer.count : 0);
        return code;
    }

    // Another thread rewrites the value once during each of many reads, as a second writer does: the count, then the
    // data. It grows each time, so that a read that finds data longer than its count finds another count when it looks
    // again. (Data that shrinks would pass through what a damaged value looks like, for as long as its writer waits
    // between its two writes.) Every read must end with the value before the write or the value after it.
    template <class Value>
    void ExpectWholeReadsWhileRewritten(typename Value::value_type element)
    {
        constexpr std::size_t kReads = 3000;
        // After n writes the value holds n + 1 elements, so its length tells which write a read
        // has seen.
        const auto written = [&](std::size_t writes) { return Value(writes + 1, element); };
        ASSERT_EQ(m_Repository.WriteSetting(kId, written(0)), kErr_None);

        // Both events reset themselves, so each signal lets one wait through and the threads stay
        // in step, one write to one read. The thread is declared after the events, so it is joined
        // before they are destroyed.
        const CHandle go(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        const CHandle done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        std::jthread writer([&] {
            CRegistrySettingsRepository repository(m_Key.Get());
            for (std::size_t writes = 1; writes <= kReads && WaitForHandle(go.Get()); ++writes)
            {
                EXPECT_EQ(repository.WriteSetting(kId, written(writes)), kErr_None);
                SetEvent(done.Get());
            }
        });

        std::map<EErrorCode, std::size_t> codes;
        std::size_t strangers = 0;
        for (std::size_t writes = 1; writes <= kReads; ++writes)
        {
            // The read below runs while the writer works. In the first round it may find one
            // element or two; any other value counts as a stranger.
            SetEvent(go.Get());
            Value value;
            const EErrorCode code = ReadWholeSetting(m_Repository, kId, value);
            ++codes[code];
            strangers += code == kErr_None && value != written(writes - 1) && value != written(writes) ? 1 : 0;
            // The write must be finished before the next round, or the value before that round's
            // write would not be known.
            ASSERT_TRUE(WaitForHandle(done.Get()));
        }
        EXPECT_EQ(codes, (std::map<EErrorCode, std::size_t>{{kErr_None, kReads}}));
        EXPECT_EQ(strangers, 0u);
    }

    const CSettingsTree m_Tree;
    const CRawKey m_Key = m_Tree.GlobalStore();
    CRegistrySettingsRepository m_Repository{m_Key.Get()};
};

TEST_F(RegistryRepository, StoresEachTypeAsOtherProgramsExpectIt)
{
    ExpectEncoding(true, {REG_DWORD, {1, 0, 0, 0}});
    ExpectEncoding(false, {REG_DWORD, {0, 0, 0, 0}});
    ExpectEncoding(std::int32_t{-5}, {REG_DWORD, {0xFB, 0xFF, 0xFF, 0xFF}});
    // 3.0f is 0x40400000, stored lowest byte first like the integers.
    ExpectEncoding(3.0f, {REG_DWORD, {0, 0, 0x40, 0x40}});
    // The count of a text includes its terminator, so two characters give 3 and an empty text
    // gives 1, while an empty array gives 0.
    ExpectEncoding(std::wstring(L"a\u4e2d"), {REG_BINARY, {'a', 0, 0x2D, 0x4E, 0, 0}}, 3);
    ExpectEncoding(std::wstring(), {REG_BINARY, {0, 0}}, 1);
    ExpectEncoding(Bytes{1, 2, 3}, {REG_BINARY, {1, 2, 3}}, 3);
    ExpectEncoding(Bytes(), {REG_BINARY, {}}, 0);
    ExpectEncoding(std::vector{1.0f, -2.0f}, {REG_BINARY, {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}}, 2);
    ExpectEncoding(std::vector<FltCouple>{{1.0f, -2.0f}}, {REG_BINARY, {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}}, 1);

    // Each slot takes its full 1024 bytes, however short its text, so the second starts at byte
    // 1024.
    Bytes slots(2048);
    slots[0] = 'a';
    slots[1024] = 'b';
    ExpectEncoding(std::vector<ShortString>{{L'a'}, {L'b'}}, {REG_BINARY, slots}, 2);
}

TEST_F(RegistryRepository, AFailedReadSaysWhyAndWhere)
{
    CLogCapture log;
    bool flag = false;
    ArrayBuffer<wchar_t> text;
    ArrayBuffer<float> floats;

    EXPECT_EQ(m_Repository.ReadSetting(kId, flag), kErr_Unavailable);
    EXPECT_EQ(m_Repository.ReadSetting(kId, text), kErr_Unavailable);
    EXPECT_EQ(m_Repository.ReadSetting(kId, floats), kErr_Unavailable);
    EXPECT_EQ(m_Repository.ReadSetting(kSet_NumSettings, flag), kErr_InvalidParameter);
    // The data is binary where a DWORD belongs. Four bytes would fit, so the type is what gets
    // reported; eight do not fit, and the code is then that of the size.
    m_Key.SetBytes(kName, Bytes(4));
    EXPECT_EQ(m_Repository.ReadSetting(kId, flag), kErr_InvalidParameter);
    m_Key.SetBytes(kName, Bytes(8));
    EXPECT_EQ(m_Repository.ReadSetting(kId, flag), kErr_CannotRead);
    // Eight bytes are four characters or two floats, more than the count of 1 either way.
    m_Key.SetDword(kCountName, 1);
    EXPECT_EQ(m_Repository.ReadSetting(kId, text), kErr_CannotRead);
    EXPECT_EQ(m_Repository.ReadSetting(kId, floats), kErr_CannotRead);

    EXPECT_THAT(log.TakeRecords(), ElementsAre(L"16 AudioGraphSettings::CRegistrySettingsRepository::ReadSetting",
                                               L"16 AudioGraphSettings::CRegistrySettingsRepository::ReadSetting",
                                               L"16 AudioGraphSettings::CRegistrySettingsRepository::ReadArraySetting",
                                               L"11 AudioGraphSettings::SettingsTraitsProvider::ReadSettingStorageName",
                                               L"11 Win32Helper::RegistryHelper::TryGetDwValue",
                                               L"6 Win32Helper::RegistryHelper::TryGetDwValue",
                                               L"6 AudioGraphSettings::CRegistrySettingsRepository::ReadSetting",
                                               L"6 AudioGraphSettings::CRegistrySettingsRepository::ReadArraySetting"));
}

TEST_F(RegistryRepository, ABufferThatIsTooSmallStaysUntouchedAndLearnsTheCount)
{
    StoreString(m_Key, kName, L"hello");
    wchar_t characters[] = L"......#";
    ArrayBuffer<wchar_t> text = {characters, 4};
    EXPECT_EQ(m_Repository.ReadSetting(kId, text), kErr_OutOfBounds);
    EXPECT_STREQ(characters, L"......#");
    ASSERT_EQ(text.count, 5u);
    EXPECT_EQ(m_Repository.ReadSetting(kId, text), kErr_None);
    // The terminator lands at index 5 and the mark at index 6 is still there: nothing is written
    // past the terminator.
    EXPECT_EQ(BytesOf(characters), BytesOf(L"hello\0#"));

    StoreArray(m_Key, kName, {1, 2, 3, 4}, 4);
    BYTE elements[] = {9, 9, 9, 9};
    ArrayBuffer<BYTE> bytes = {elements, 3};
    EXPECT_EQ(m_Repository.ReadSetting(kId, bytes), kErr_OutOfBounds);
    EXPECT_EQ(bytes.count, 4u);
    EXPECT_THAT(elements, testing::Each(9));
    bytes.elements = nullptr;
    EXPECT_EQ(m_Repository.ReadSetting(kId, bytes), kErr_InvalidParameter);
}

TEST_F(RegistryRepository, ATextIsTerminatedAndNoLongerThanItsDataWhateverTheCount)
{
    const struct
    {
        Bytes data;
        DWORD count;
        std::optional<std::wstring> text; // None: the data is longer than its count.
    } cases[] = {
        {BytesOf(L"abc"), 0, std::nullopt},  {BytesOf(L"abc"), 7, L"abc"},
        {BytesOf(L"abc"), MAXDWORD, L"abc"}, {BytesOf(L"abc"), 3, std::nullopt},
        {{'a', 0, 'b', 0}, 3, L"ab"},        {{'a', 0, 'b', 0}, MAXDWORD, L"ab"},
        {{'a', 0, 'b'}, MAXDWORD, L"a"},     {{}, 5, L""},
    };
    for (const auto& [data, count, expected] : cases)
    {
        SCOPED_TRACE(testing::Message() << data.size() << " bytes, count " << count);
        StoreArray(m_Key, kName, data, count);

        ArrayBuffer<wchar_t> text;
        // This buffer has no room at all, not even for the terminator of the empty text in the
        // last case, so every readable text makes it ask.
        EXPECT_EQ(m_Repository.ReadSetting(kId, text), expected ? kErr_OutOfBounds : kErr_CannotRead);
        // However large the stored count, the caller is not told to make room for more than the
        // data holds: 3 bytes give at most one character.
        EXPECT_LE(text.count, data.size() / 2);

        // The marks make a missing terminator visible, since the comparison runs to the first
        // null. Capacity 8 leaves the ninth element for the terminator.
        wchar_t characters[] = L"#########";
        text = {characters, 8};
        EXPECT_EQ(m_Repository.ReadSetting(kId, text), expected ? kErr_None : kErr_CannotRead);
        if (expected)
        {
            EXPECT_EQ(characters, *expected);
            EXPECT_EQ(text.count, expected->size());
        }
    }
}

TEST_F(RegistryRepository, AnArrayIsNoLongerThanItsDataWhateverTheCount)
{
    // 0x40000001 times 4 is 0x100000004, which in 32 bits is just 4. A size computed that way
    // would be below the 8 bytes stored, and the data would be refused as longer than its count.
    for (const DWORD count : {3ul, 0x40000001ul, 0xFFFFFFFFul})
    {
        StoreArray(m_Key, kName, BytesOf(std::array{1.0f, 2.0f}), count);
        ArrayBuffer<float> asked;
        EXPECT_EQ(m_Repository.ReadSetting(kId, asked), kErr_OutOfBounds);
        ASSERT_EQ(asked.count, 2u) << count;

        std::vector<float> floats;
        EXPECT_EQ(ReadWholeSetting(m_Repository, kId, floats, 8), kErr_None);
        EXPECT_THAT(floats, ElementsAre(1, 2)) << count;
    }

    m_Key.SetDword(kCountName, 1);
    std::vector<float> floats;
    EXPECT_EQ(ReadWholeSetting(m_Repository, kId, floats), kErr_CannotRead);
}

TEST_F(RegistryRepository, DataBeyondItsCountCannotBeReadAndEveryCountAskedForDoes)
{
    ExpectEachCountedForm<wchar_t>();
    ExpectEachCountedForm<BYTE>();
    ExpectEachCountedForm<float>();
    ExpectEachCountedForm<FltCouple>();
    ExpectEachCountedForm<ShortString>();
}

TEST_F(RegistryRepository, AValueBeingRewrittenIsReadWholeAndNeverFails)
{
    // Arrays and texts have readers of their own, so each must show that it copes with a second
    // writer.
    ExpectWholeReadsWhileRewritten<Bytes>(7);
    ExpectWholeReadsWhileRewritten<std::wstring>(L'a');
}

TEST_F(RegistryRepository, AFailedWriteLeavesCountAndDataAsTheyWere)
{
    for (const bool stored : {false, true})
    {
        if (stored)
        {
            StoreString(m_Key, kName, L"old");
        }
        const RawValues before = m_Key.Values();
        // The count is written before the data. When the data is refused, the count already
        // changed has to be put back: for the longer text from 7 to 4 if the old one was stored,
        // or removed if nothing was.
        for (const std::wstring& failing : {kName, kCountName})
        {
            const CImportHook hook = FailWrites({{failing, ERROR_ACCESS_DENIED}});
            EXPECT_EQ(m_Repository.WriteSetting(kId, std::wstring(L"longer")), kErr_CannotWrite);
            EXPECT_EQ(m_Repository.WriteSetting(kId, Bytes{1}), kErr_CannotWrite);
            EXPECT_EQ(m_Key.Values(), before) << failing;
        }
    }
}

TEST_F(RegistryRepository, AVeryLongTextIsLoggedAndStored)
{
    CLogCapture log;
    // An array of 20000 bytes passes without a message. A text of 9491 characters, 9492 elements
    // with its terminator, does too; one character more gives 9493 and the message, yet the text
    // is stored all the same.
    EXPECT_EQ(m_Repository.WriteSetting(kId, Bytes(20000)), kErr_None);
    EXPECT_EQ(m_Repository.WriteSetting(kId, std::wstring(9491, L'x')), kErr_None);
    EXPECT_EQ(m_Repository.WriteSetting(kId, std::wstring(9492, L'x')), kErr_None);
    EXPECT_THAT(log.Take(), ElementsAre(L"Error ByteArray to big for registry : 9493"));
    EXPECT_EQ(m_Key.GetDword(kCountName), 9493u);
}

} // namespace
} // namespace Testing
