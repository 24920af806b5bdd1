/*
 * Converts integers, floats and bools to text and back with library calls that do not depend on
 * the C locale. The integer and float forms of ScanNumber share SplitSign, scan an unsigned
 * magnitude and then put the sign back; the bool form leans on the integer one. Each form writes
 * its output only if it returns true.
 */
#include "persistence/exchange/number_text.h"

#include "foundation/text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace AudioGraphSettings::Registry
{
namespace
{

// What follows the leading blanks and the sign. Empty if that is a second sign.
std::string SplitSign(std::wstring_view text, bool& negative)
{
    // A text of nothing but blanks gives npos, which min turns into the full length, so the view
    // becomes empty and is not cut beyond its end.
    text.remove_prefix(std::min(text.find_first_not_of(L" \t\n\v\f\r"), text.size()));
    negative = text.starts_with(L'-');
    text.remove_prefix(negative || text.starts_with(L'+') ? 1 : 0);
    // The empty result makes from_chars report invalid_argument, so "+-5" is no number. Only a
    // second minus needs this, as from_chars takes no plus.
    return text.starts_with(L'-') ? std::string() : Common::WideStringToUtf8(text);
}

// For a number that a double cannot hold: whether it is too small, not too large.
bool IsTiny(std::string_view number, bool hexadecimal)
{
    // An exponent decides by its sign: "1e-400" is tiny, "1e400" is not. Without one, the number
    // is tiny if only zeros stand before the point.
    const std::size_t exponent = number.find_first_of(hexadecimal ? "pP" : "eE");
    return exponent != std::string_view::npos ? number.substr(exponent + 1).starts_with('-')
                                              : number.find_first_not_of('0') == number.find('.');
}

} // namespace

std::string FormatNumber(std::int32_t number)
{
    return std::to_string(number);
}

std::string FormatNumber(float number)
{
    char text[32];
    // Six digits need few characters, as in "-1.17549e-38" with 12, so the buffer cannot run out.
    return {text, std::to_chars(text, std::end(text), double{number}, std::chars_format::general, 6).ptr};
}

bool ScanNumber(std::wstring_view text, std::int32_t& number)
{
    bool negative = false;
    const std::string digits = SplitSign(text, negative);

    std::int64_t magnitude = std::numeric_limits<std::int64_t>::max(); // Stays if the digits are too many.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec == std::errc::invalid_argument)
    {
        return false;
    }
    using Limits = std::numeric_limits<std::int32_t>;
    // The sign goes on before the clamp, so "-2147483648" is kept whole, while "2147483648"
    // becomes 2147483647.
    number = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(negative ? -magnitude : magnitude, Limits::min(), Limits::max()));
    return true;
}

bool ScanNumber(std::wstring_view text, float& number)
{
    bool negative = false;
    const std::string digits = SplitSign(text, negative);
    // from_chars wants hexadecimal digits without their prefix. In "0xg" no digit follows, so the
    // scan is decimal, stops at the x and gives 0.
    const bool hexadecimal = (digits.starts_with("0x") || digits.starts_with("0X")) &&
                             digits.find_first_of(".0123456789abcdefABCDEF", 2) == 2;

    const char* first = digits.data() + (hexadecimal ? 2 : 0);
    double magnitude = 0;
    const auto [end, error] = std::from_chars(first, digits.data() + digits.size(), magnitude,
                                              hexadecimal ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::invalid_argument)
    {
        return false;
    }
    // from_chars leaves magnitude at 0 when out of range, which already suits a tiny number. Only
    // one that is too large needs infinity.
    if (error == std::errc::result_out_of_range && !IsTiny({first, end}, hexadecimal))
    {
        magnitude = std::numeric_limits<double>::infinity();
    }
    number = static_cast<float>(negative ? -magnitude : magnitude);
    return true;
}

bool ScanNumber(std::wstring_view text, bool& truth)
{
    std::int32_t number = 0;
    if (Common::EqualsIgnoringAsciiCase(text, L"true"))
    {
        number = 1;
    }
    else if (!Common::EqualsIgnoringAsciiCase(text, L"false") && !ScanNumber(text, number))
    {
        return false;
    }
    truth = number != 0;
    return true;
}

} // namespace AudioGraphSettings::Registry
