#include "foundation/text.h"

#include <windows.h>

#include <algorithm>

namespace Common
{

std::string WideStringToUtf8(std::wstring_view text)
{
    std::string converted(text.size() * 3, '\0');
    converted.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                                         static_cast<int>(converted.size()), nullptr, nullptr));
    return converted;
}

std::wstring Utf8ToWideString(std::string_view text)
{
    std::wstring converted(text.size(), L'\0');
    converted.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                                         static_cast<int>(converted.size())));
    return converted;
}

bool EqualsIgnoringAsciiCase(std::wstring_view left, std::wstring_view right)
{
    const auto fold = [](wchar_t letter) { return letter >= L'A' && letter <= L'Z' ? letter - L'A' + L'a' : letter; };
    return std::ranges::equal(left, right, {}, fold, fold);
}

} // namespace Common
