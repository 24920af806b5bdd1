#pragma once

#include <string>
#include <string_view>

namespace Common
{

// In both directions, what is ill-formed becomes U+FFFD.
std::string WideStringToUtf8(std::wstring_view text);
std::wstring Utf8ToWideString(std::string_view text);

// Folds only the letters A to Z, whatever locale the host program has set.
bool EqualsIgnoringAsciiCase(std::wstring_view left, std::wstring_view right);

// A null text, as a null BSTR or product ID, is the empty text.
inline const wchar_t* OrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

} // namespace Common
