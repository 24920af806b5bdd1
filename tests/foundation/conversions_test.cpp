#include "foundation/base64.h"
#include "foundation/guid.h"
#include "foundation/text.h"

#include "tests/support/log_capture.h"
#include "tests/support/raw_key.h"

#include <gmock/gmock.h>

namespace Testing
{
namespace
{

using Common::GUID::GuidToString;
using Common::GUID::StringToGuid;
using testing::ElementsAre;
using namespace std::string_literals;

constexpr GUID kId = {0x0123ABCD, 0x00EF, 0xF00D, {0x0A, 0xB0, 0x00, 0xFF, 0x01, 0x80, 0x7F, 0x0E}};

TEST(Guid, TextAgreesWithTheSystemAndReadsBack)
{
    for (const GUID& id : {kId, GUID(), Common::GUID::NewGuid()})
    {
        EXPECT_EQ(GuidToString(id), GuidText(id));
        GUID parsed = IID_IUnknown;
        EXPECT_EQ(StringToGuid(GuidText(id).c_str(), parsed), kErr_None);
        EXPECT_EQ(parsed, id);
    }
    EXPECT_NE(Common::GUID::NewGuid(), Common::GUID::NewGuid());
}

TEST(Guid, ParsingIsLenientAboutBracesCaseAndWidth)
{
    for (const wchar_t* text :
         {L"0123ABCD-00EF-F00D-0AB0-00FF01807F0E", L"{0123abcd-00ef-f00d-0ab0-00ff01807f0e",
          L"{0123ABCD-00EF-F00D-0AB0-00FF01807F0E12} and more", L"{ 123ABCD-0xEF-F00D-0AB0-00FF01807FE}"})
    {
        EXPECT_EQ(StringToGuid(text), kId) << text;
    }
}

TEST(Guid, ABadTextIsRecordedAndChangesNothing)
{
    for (const wchar_t* text : {L"", L"{", L"Default", L"{{0123ABCD-00EF-F00D-0AB0-00FF01807F0E}}",
                                L"{0123ABCD-00EF-F00D-0AB0-00FF01807F}", L"{0123ABCD-00EF-F00D-0AB000FF01807F0E}"})
    {
        const CLogCapture log;
        GUID id = IID_IUnknown;
        EXPECT_EQ(StringToGuid(text, id), kErr_InvalidParameter) << text;
        EXPECT_EQ(id, IID_IUnknown);
        EXPECT_EQ(StringToGuid(text), GUID());
        EXPECT_EQ(log.Entries(),
                  std::vector(2, L"Error 11 in function Common::GUID::StringToGuid: Guid string bad format"s));
    }
}

TEST(Guid, TextNeedsRoomForItsTerminator)
{
    std::wstring buffer(40, L'#');
    EXPECT_EQ(GuidToString(kId, buffer.data(), 38), kErr_OutOfBounds);
    EXPECT_EQ(buffer, std::wstring(40, L'#'));
    EXPECT_EQ(GuidToString(kId, buffer.data(), 39), kErr_None);
    EXPECT_EQ(buffer, L"{0123ABCD-00EF-F00D-0AB0-00FF01807F0E}\0#"s);
}

TEST(Guid, OrderIsThatOfTwoUnsignedLittleEndianHalves)
{
    const std::vector<GUID> ascending = {
        {0, 0, 0, {0xFF}},  {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {1, 0, 0, {}},      {0xFFFFFFFF, 0, 0, {}},
        {0, 0xFFFF, 0, {}}, {0, 0, 1, {}},
        {0, 0, 0x8000, {}},
    };
    std::vector sorted(ascending.rbegin(), ascending.rend());
    std::ranges::sort(sorted, Common::GUID::Less());
    EXPECT_EQ(sorted, ascending);
}

TEST(Text, ConvertsToAndFromUtf8)
{
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"a\u00E9\U0001F3A7", "a\xC3\xA9\xF0\x9F\x8E\xA7"},
        {L"\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const auto& [wide, utf8] : cases)
    {
        EXPECT_EQ(Common::WideStringToUtf8(wide), utf8);
        EXPECT_EQ(Common::Utf8ToWideString(utf8), wide);
    }
    EXPECT_EQ(Common::WideStringToUtf8(L"\xD800!"), "\xEF\xBF\xBD!");
    EXPECT_EQ(Common::Utf8ToWideString("\xFF!"), L"\uFFFD!");
}

TEST(Text, ComparisonFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(Common::EqualsIgnoringAsciiCase(L"AZaz.exe", L"azAZ.EXE"));
    for (const auto& [left, right] : {std::pair(L"@", L"`"), {L"[", L"{"}, {L"\u00C9", L"\u00E9"}, {L"a", L"ab"}})
    {
        EXPECT_FALSE(Common::EqualsIgnoringAsciiCase(left, right)) << left;
    }
}

Bytes Decode(std::wstring_view text)
{
    Bytes bytes = {1, 2, 3};
    EXPECT_EQ(Common::base64_decode(text, bytes), kErr_None);
    return bytes;
}

TEST(Base64, UsesTheStandardAlphabetAndPadding)
{
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"\xFF", L"/w=="},
        {"abcde", L"YWJjZGU="},
        {"\x00\x10\x83\x10\x51\x87\x20\x92\x8B\x30\xD3\x8F\x41\x14\x93\x51\x55\x97\x61\x96\x9B\x71\xD7\x9F"
         "\x82\x18\xA3\x92\x59\xA7\xA2\x9A\xAB\xB2\xDB\xAF\xC3\x1C\xB3\xD3\x5D\xB7\xE3\x9E\xBB\xF3\xDF\xBF"s,
         L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
    };
    for (const auto& [bytes, text] : cases)
    {
        std::wstring encoded = L"stale";
        EXPECT_EQ(Common::base64_encode(BytesOf(bytes), encoded), kErr_None);
        EXPECT_EQ(encoded, text);
        EXPECT_EQ(Decode(text), BytesOf(bytes));
    }
}

TEST(Base64, RefusesOnlyAWrongLength)
{
    EXPECT_EQ(Decode(L"Y!\u0142j"), Decode(L"YAAj")); // The low byte of U+0142 is a digit.
    EXPECT_EQ(Decode(L"YQ==YWJj"), Decode(L"YQAAYWJj"));
    EXPECT_THAT(Decode(L"===="), ElementsAre(0));
    EXPECT_THAT(Decode(L"YW=j"), ElementsAre(0x61, 0x60));

    const CLogCapture log;
    Bytes bytes = {7};
    EXPECT_EQ(Common::base64_decode(L"YWJjZ", bytes), kErr_InvalidParameter);
    EXPECT_THAT(bytes, ElementsAre(7));
    EXPECT_THAT(log.Entries(), ElementsAre(L"Error 11 (invalid parameter) in function Common::base64_decode"));
}

} // namespace
} // namespace Testing
