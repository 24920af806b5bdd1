#include "tests/support/guid_text.h"

#include <gtest/gtest.h>
#include <objbase.h>

namespace Testing
{

GUID NewGuid()
{
    GUID id = {};
    EXPECT_EQ(CoCreateGuid(&id), S_OK);
    return id;
}

std::wstring GuidText(const GUID& id)
{
    wchar_t text[39] = {};
    StringFromGUID2(id, text, ARRAYSIZE(text));
    return text;
}

std::optional<GUID> ParseGuid(const std::wstring& text)
{
    GUID id = {};
    if (FAILED(IIDFromString(text.c_str(), &id)) || GuidText(id) != text)
    {
        return std::nullopt;
    }
    return id;
}

} // namespace Testing

void PrintTo(const GUID& id, std::ostream* stream)
{
    const std::wstring text = Testing::GuidText(id);
    *stream << std::string(text.begin(), text.end());
}
