/*
 * Imports XML settings files into a registry key and compares the key with one filled by hand. The
 * fixture puts a marker value into the key beforehand: an import that succeeds must replace it,
 * and one that is refused must leave it as the single value. On that rule rest the tests with
 * hostile, truncated and randomly damaged files. Others make registry calls fail through import
 * hooks, or look at the stored values and the log.
 */
#include "persistence/exchange/cvx_file_reader.h"

#include "persistence/exchange/untrusted_xml.h"
#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/planted_link.h"
#include "tests/support/settings_tree.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

#include <random>

using namespace AudioGraphSettings::Registry;
using testing::ElementsAre;

namespace Testing
{
namespace
{

// Each type and form of value, and each kind of node.
const std::string kSample = R"(<?xml version="1.0" encoding="UTF-8" ?>
<AnyName>
    <!-- a comment -->
    <Settings>
        <kSet_RenderManualDeviceId><Value>a&amp;&#x42;é</Value></kSet_RenderManualDeviceId>
        <kSet_CaptureManualDeviceId><Value /></kSet_CaptureManualDeviceId>
        <kSet_RenderState><Value><![CDATA[TRUE]]></Value></kSet_RenderState>
        <kSet_CompressorBandNbr Value='-5'><Value>4</Value></kSet_CompressorBandNbr>
        <kSet_ReverbFilterLeft Value="AQID" />
        <kSet_CaptureEQ31HzGainDB Value="1.5" />
        <kSet_EQ31HzGainDB Value="3" />
        <Unknown Value="1" />
    </Settings>
    <Data><DefaultProfileID><Value>the identifier</Value></DefaultProfileID></Data>
</AnyName>)";

std::string Repeat(std::string_view text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
    {
        repeated += text;
    }
    return repeated;
}

// One or two random edits. The raw output of this generator is the same everywhere.
std::string Mutate(std::string text, std::mt19937& random)
{
    constexpr std::string_view kPieces[] = {
        "<", ">",        "</",         "/>",   "\"",        "'",      "=",  "&",       "&#",           "&#x",
        ";", "&#xD800;", "&#0;",       "<!--", "<![CDATA[", "<?xml ", "<!", "<Value>", "\xEF\xBB\xBF", "\xF0\x9F",
        "-", "e999",     "99999999999"};
    for (auto edits = 1 + random() % 2; edits > 0; --edits)
    {
        // The text must not be empty, or the remainder would be a division by zero. It cannot
        // become so here: at most two edits remove up to 40 characters each from a far longer
        // sample.
        const std::size_t at = random() % text.size();
        const std::size_t length = 1 + random() % 40;
        switch (random() % 4)
        {
        case 0:
            text[at] = static_cast<char>(random());
            break;
        case 1:
            text.erase(at, length);
            break;
        case 2:
            // The source is a copy made by substr, which stops at the end of the text, so the
            // insertion may fall inside the copied range.
            text.insert(random() % text.size(), text.substr(at, length));
            break;
        default:
            text.insert(at, kPieces[random() % std::size(kPieces)]);
        }
    }
    return text;
}

class FileReader : public testing::Test
{
protected:
    // The marker that IsUntouched looks for. Whatever empties the key removes it too, so a test
    // that goes on after a success has to set it again.
    FileReader() { m_Key.SetDword(L"Before", 1); }

    // The first failure. The key is filled even from a file that was refused, which must do nothing.
    EErrorCode Import(std::string_view content, EAudioGraphSettingSource source = kSetS_Global)
    {
        m_File.Write(content);
        EErrorCode code = m_Reader.OpenFile(m_File.Path());
        // Once a file was refused, FillSettingsKey answers kErr_InvalidOperation, so the code from
        // OpenFile has to take precedence for a test to see why the file was refused.
        Common::Error::KeepFirst(code, m_Reader.FillSettingsKey(m_Key.Get(), source));
        return code;
    }

    bool IsUntouched() const { return m_Key.HasValue(L"Before") && m_Key.Values().size() == 1; }

    // Declared first because the keys below are opened in it: members are built in this order and
    // destroyed in reverse.
    const CSettingsTree m_Tree;
    const CRawKey m_Key = m_Tree.GlobalStore();
    // Tests store the expected values here and compare the two keys, which spares them from
    // spelling out how a string or an array is stored.
    const CRawKey m_Wanted = m_Tree.Root().Create(L"Wanted");
    const CTemporaryFile m_File;
    CCvxFileReader m_Reader;
};

TEST_F(FileReader, ReplacesTheKeysContentWithTheSettingsOfOneSource)
{
    // The key starts with a subkey and a link besides its marker. The import has to clear them
    // away, yet leave the link's target as it was.
    m_Key.Create(L"SubKey");
    const CPlantedLink link(m_Key, L"Theirs");
    ASSERT_EQ(Import("\xEF\xBB\xBF" + kSample), kErr_None);
    EXPECT_TRUE(link.IsTargetWhole());

    StoreString(m_Wanted, L"kSet_RenderManualDeviceId", L"a&B\u00e9");
    StoreString(m_Wanted, L"kSet_CaptureManualDeviceId", L"");
    m_Wanted.SetDword(L"kSet_RenderState", 1);
    // The bits of -5 as a DWORD. The element also has a child Value of 4, so this shows that the
    // attribute wins.
    m_Wanted.SetDword(L"kSet_CompressorBandNbr", 0xFFFFFFFB);
    // AQID is Base64 for the bytes 1, 2, 3. The last argument is the count stored with the array.
    StoreArray(m_Wanted, L"kSet_ReverbFilterLeft", {1, 2, 3}, 3);
    m_Wanted.SetFloat(L"kSet_CaptureEQ31HzGainDB", 1.5);
    // Equality also shows what is absent: the marker, the unknown element, and kSet_EQ31HzGainDB,
    // which is no setting of the global source.
    EXPECT_EQ(m_Key.Snapshot(), m_Wanted.Snapshot());

    std::wstring id;
    EXPECT_EQ(m_Reader.ReadDataElement(id), kErr_None);
    EXPECT_EQ(id, L"the identifier");
}

TEST_F(FileReader, AnUnreadableNumberIsSkippedAndAnUnreadableArrayStoredEmpty)
{
    CLogCapture log;
    ASSERT_EQ(Import(R"(<Root><Settings>
                            <kSet_UseDeviceOptimizationFilter Value="yes" />
                            <kSet_DeviceOptimizationFilterFL Value="AQIDBAUG" />
                            <kSet_DeviceOptimizationFilterFR />
                            <kSet_StreamLimiterState>1</kSet_StreamLimiterState>
                        </Settings></Root>)",
                     kSetS_Device),
              kErr_None);
    // This comes before the log is examined, since the missing Data element accounts for the
    // fourth record there. The others come from the text "yes" and from the two elements without a
    // Value.
    std::wstring id;
    EXPECT_EQ(m_Reader.ReadDataElement(id), kErr_NotFound);

    // The count is in elements and not in bytes: these six bytes hold one whole element, whereas
    // three bytes of kSet_ReverbFilterLeft count as 3.
    StoreArray(m_Wanted, L"kSet_DeviceOptimizationFilterFL", {1, 2, 3, 4, 5, 6}, 1);
    StoreArray(m_Wanted, L"kSet_DeviceOptimizationFilterFR", {}, 0);
    EXPECT_EQ(m_Key.Values(), m_Wanted.Values());
    EXPECT_THAT(log.TakeRecords(), ElementsAre(L"12 AudioGraphSettings::Registry::CCvxFileReader::ParseElementValue",
                                               L"14 AudioGraphSettings::Registry::CCvxFileReader::GetValue",
                                               L"14 AudioGraphSettings::Registry::CCvxFileReader::GetValue",
                                               L"14 AudioGraphSettings::Registry::CCvxFileReader::GetXmlElement"));
}

TEST_F(FileReader, AFailureOfTheRegistryIsNoSuccess)
{
    {
        // The old values are deleted before new ones are written, so a refusal at this point must
        // leave the key as it was.
        const CImportHook hook(IMPORT(RegDeleteValueW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ(Import(kSample), kErr_SystemError);
        EXPECT_TRUE(IsUntouched());
    }
    // Two writes fail with different errors. The setting checked below stands after both in the
    // sample, so it arrives only if the import carries on.
    const CImportHook hook =
        FailWrites({{L"kSet_RenderState", ERROR_ACCESS_DENIED}, {L"kSet_ReverbFilterLeft", ERROR_KEY_DELETED}});
    EXPECT_EQ(Import(kSample), kErr_CannotWrite);
    EXPECT_EQ(m_Key.GetFloat(L"kSet_CaptureEQ31HzGainDB"), 1.5) << "it goes on";
}

TEST_F(FileReader, TakesTheLargestArraysThatAScopeHolds)
{
    // The division comes first: 0x500000 / 3 = 1,747,626 groups of four letters, which decode to
    // 5,242,878 bytes. "AAA=" adds two more, which makes exactly 0x500000.
    const std::string value = "<Value>" + std::string(0x500000 / 3 * 4, 'A') + "AAA=</Value>";
    ASSERT_EQ(Import("<Root><Settings><kSet_ReverbFilterLeft>" + value + "</kSet_ReverbFilterLeft>" +
                     "<kSet_ReverbFilterRight>" + value + "</kSet_ReverbFilterRight></Settings></Root>"),
              kErr_None);
    EXPECT_EQ(m_Key.GetDword(L"kSet_ReverbFilterRightCount"), 0x500000u);
}

TEST_F(FileReader, AHostileFileIsRefusedAndChangesNothing)
{
    // Supplies a sound root with a Settings element, so that a refusal is due to the content put
    // in.
    const auto around = [](const std::string& content) { return "<Root><Settings />" + content + "</Root>"; };
    std::string attributes;
    for (int i = 0; i < 200'000; ++i)
    {
        // The names differ, so the file cannot be refused for a repeated attribute.
        attributes += " a" + std::to_string(i) + "=''";
    }

    // Where the content holds a NUL, the length is passed or the character is appended by itself,
    // since a plain literal would end at the first NUL. The lone 0xE9 and the final 0xF0 each
    // begin a UTF-8 sequence that is not completed.
    const std::pair<const char*, std::string> cases[] = {
        {"no element", "<?xml version=\"1.0\" ?><!-- only this -->"},
        {"deep", around(Repeat("<a>", 100) + Repeat("</a>", 100))},
        {"as deep as the count of tags allows", Repeat("<a>", 16'384)},
        {"deeper than any stack", Repeat("<a>", 1'000'000)},
        {"quadratic for the parser", around("<a" + attributes + "/>")},
        {"huge", around(std::string(kMaxXmlSize, ' '))},
        {"Latin-1", around("caf\xE9 au lait")},
        {"ends within a character", around("") + "\xF0"},
        {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
        {"a NUL", around("") + '\0' + "<"},
    };
    for (const auto& [name, content] : cases)
    {
        EXPECT_EQ(Import(content), kErr_CannotRead) << name;
        ASSERT_TRUE(IsUntouched()) << name;
    }
    EXPECT_EQ(m_Reader.FillSettingsKey(m_Key.Get(), kSetS_Global), kErr_InvalidOperation);
    EXPECT_EQ(m_Reader.OpenFile(CTemporaryFile().Path()), kErr_CannotRead);

    // Well-formed but without Settings: the code differs from that of an unreadable file, and the
    // key must again stay as it was.
    EXPECT_EQ(Import("<Root><Data /></Root>"), kErr_NotFound);
    EXPECT_TRUE(IsUntouched());
}

TEST_F(FileReader, AFileThatIsCutShortAnywhereIsRefused)
{
    // The longest prefix lacks just the final ">". One look at the key after the loop is enough,
    // because nothing in between would put the marker back.
    for (std::size_t length = 0; length < kSample.size(); ++length)
    {
        ASSERT_EQ(Import(kSample.substr(0, length)), kErr_CannotRead) << length;
    }
    EXPECT_TRUE(IsUntouched());
}

// 10,000 files in all, from four seeds that can run side by side.
class MutatedFile : public FileReader, public testing::WithParamInterface<unsigned>
{
};

// The upper bound is excluded: the seeds are 0 to 3, with 2,500 rounds each.
INSTANTIATE_TEST_SUITE_P(Seeds, MutatedFile, testing::Range(0u, 4u));

TEST_P(MutatedFile, IsEitherTakenOrRefusedWithoutAChange)
{
    // The seed is the test's parameter, so a failing case can be repeated by running that one
    // parameter.
    std::mt19937 random(GetParam());
    std::map<EErrorCode, int> outcomes;
    for (int round = 0; round < 2500; ++round)
    {
        const std::string content = Mutate(kSample, random);
        const EErrorCode code = Import(content);
        ++outcomes[code];
        if (code == kErr_None)
        {
            ASSERT_FALSE(m_Key.HasValue(L"Before")) << content;
            std::wstring id;
            ASSERT_THAT(m_Reader.ReadDataElement(id), testing::AnyOf(kErr_None, kErr_NotFound)) << content;
            // With a null subkey name this empties the key but keeps the key itself, so the handle
            // stays usable and the next round starts from the marker alone.
            ASSERT_EQ(RegDeleteTreeW(m_Key.Get(), nullptr), ERROR_SUCCESS);
            m_Key.SetDword(L"Before", 1);
        }
        else
        {
            ASSERT_THAT(code, testing::AnyOf(kErr_CannotRead, kErr_NotFound)) << content;
            ASSERT_TRUE(IsUntouched()) << content;
        }
    }
    // The mutations are neither all harmless nor all fatal.
    EXPECT_GT(outcomes[kErr_None], 250);
    EXPECT_GT(outcomes[kErr_CannotRead], 250);
}

} // namespace
} // namespace Testing
