#include "foundation/base64.h"

#include <array>

namespace Common
{
namespace
{

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr auto kDigitValues = [] {
    std::array<BYTE, 256> values = {};
    for (std::size_t value = 0; value < kAlphabet.size(); ++value)
    {
        values[static_cast<BYTE>(kAlphabet[value])] = static_cast<BYTE>(value);
    }
    return values;
}();

} // namespace

EErrorCode base64_encode(std::span<const BYTE> bytes, std::wstring& text)
{
    std::wstring encoded;
    RETURN_IF_ERROR(Error::ContainExceptions(THIS_FUNCTION, [&] { encoded.reserve((bytes.size() + 2) / 3 * 4); }));

    for (std::size_t start = 0; start < bytes.size(); start += 3)
    {
        const std::size_t present = std::min<std::size_t>(3, bytes.size() - start);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
        {
            group = group << 8 | (i < present ? bytes[start + i] : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i)
        {
            encoded += i <= present ? static_cast<wchar_t>(kAlphabet[group >> (18 - 6 * i) & 0x3F]) : L'=';
        }
    }
    text = std::move(encoded);
    return kErr_None;
}

EErrorCode base64_decode(std::wstring_view text, std::vector<BYTE>& bytes)
{
    if (text.size() % 4 != 0)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    std::vector<BYTE> decoded;
    RETURN_IF_ERROR(Error::ContainExceptions(THIS_FUNCTION, [&] { decoded.reserve(text.size() / 4 * 3); }));

    for (std::size_t start = 0; start < text.size(); start += 4)
    {
        std::uint32_t group = 0;
        for (const wchar_t digit : text.substr(start, 4))
        {
            group = group << 6 | (digit < kDigitValues.size() ? kDigitValues[digit] : 0U);
        }
        for (const int shift : {16, 8, 0})
        {
            decoded.push_back(static_cast<BYTE>(group >> shift));
        }
    }
    if (!text.empty())
    {
        decoded.resize(decoded.size() - std::ranges::count(text.substr(text.size() - 2), L'='));
    }
    bytes = std::move(decoded);
    return kErr_None;
}

} // namespace Common
