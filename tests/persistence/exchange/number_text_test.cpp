/*
 * Converts numbers to text and back while the process has a German locale, to show that neither
 * direction depends on the decimal separator of the host. The fixture sets the locale before each
 * test and puts the C locale back afterwards, and the tests go through tables of inputs and
 * results.
 */
#include "persistence/exchange/number_text.h"

#include <gmock/gmock.h>

#include <clocale>
#include <cmath>
#include <optional>

using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

// Every test runs as in a host that writes a decimal comma.
class NumberText : public testing::Test
{
protected:
    void SetUp() override
    {
        // Null if the system lacks this locale. The test then stops here, since under another
        // locale its results would prove nothing.
        ASSERT_TRUE(std::setlocale(LC_ALL, "German"));
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }

    // The locale belongs to the whole process, so it would otherwise carry over to later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    template <class Number>
    static void ExpectScans(std::initializer_list<std::pair<const wchar_t*, std::optional<Number>>> cases)
    {
        for (const auto& [text, expected] : cases)
        {
            Number number = {};
            // A refusal becomes nullopt, which keeps it apart from a number that was read as zero.
            EXPECT_EQ(ScanNumber(text, number) ? std::optional(number) : std::nullopt, expected) << text;
        }
    }
};

TEST_F(NumberText, AFloatIsWrittenWithSixDigits)
{
    const std::pair<float, const char*> cases[] = {
        {3.0f, "3"},         {-0.5f, "-0.5"},       {0.1234567f, "0.123457"},   {1e-7f, "1e-07"},
        {0.0001f, "0.0001"}, {100000.0f, "100000"}, {1234567.0f, "1.23457e+06"}};
    for (const auto& [number, text] : cases)
    {
        EXPECT_EQ(FormatNumber(number), text);
    }
}

TEST_F(NumberText, ANumberIsReadAsScanfWouldInTheCLocale)
{
    constexpr auto kNone = std::nullopt;
    ExpectScans<bool>({{L"TRUE", true}, {L"False", false}, {L"2", true}, {L"0", false}, {L"yes", kNone}, {L"", kNone}});
    // Reading stops at the first character that does not fit, so "12abc" gives 12. A number beyond
    // the range becomes the nearest limit instead of a failure.
    ExpectScans<std::int32_t>({{L" -7", -7},
                               {L"+7", 7},
                               {L"12abc", 12},
                               {L"-2147483648", INT32_MIN},
                               {L"99999999999999999999", INT32_MAX},
                               {L"abc", kNone},
                               {L"--7", kNone},
                               {L"-", kNone}});
    // "1,5" gives 1 because the comma ends the number even in this locale. "0x1.8p1" is
    // hexadecimal: 1.5 times 2 to the power of 1, which is 3.
    ExpectScans<float>({{L"1.5", 1.5f},
                        {L"1,5", 1.0f},
                        {L"\t+.25dB", 0.25f},
                        {L"1e-007", 1e-7f},
                        {L"0x1.8p1", 3.0f},
                        {L"-1e999", -INFINITY},
                        {L"1e-999", 0.0f},
                        {L".", kNone},
                        {L"", kNone}});
}

} // namespace
} // namespace Testing
