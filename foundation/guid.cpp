#include "foundation/guid.h"

#include <rpc.h>

#include <cstdio>
#include <cwchar>

namespace Common::GUID
{

EErrorCode StringToGuid(const wchar_t* text, ::GUID& id)
{
    ::GUID parsed = {};
    unsigned short bytes[8] = {};
    const int fields =
        std::swscanf(*text == L'{' ? text + 1 : text, L"%8lX-%4hX-%4hX-%2hX%2hX-%2hX%2hX%2hX%2hX%2hX%2hX",
                     &parsed.Data1, &parsed.Data2, &parsed.Data3, &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                     &bytes[5], &bytes[6], &bytes[7]);
    if (fields != 11)
    {
        return REPORT_ERROR(kErr_InvalidParameter, L"Guid string bad format");
    }
    std::ranges::transform(bytes, parsed.Data4, [](unsigned short byte) { return static_cast<BYTE>(byte); });
    id = parsed;
    return kErr_None;
}

::GUID StringToGuid(const wchar_t* text)
{
    ::GUID id = {};
    std::ignore = StringToGuid(text, id);
    return id;
}

EErrorCode GuidToString(const ::GUID& id, wchar_t* buffer, std::size_t count)
{
    if (count < kTextSize)
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    const BYTE* bytes = id.Data4;
    _snwprintf(buffer, kTextSize, L"{%08lX-%04hX-%04hX-%02hX%02hX-%02hX%02hX%02hX%02hX%02hX%02hX}", id.Data1, id.Data2,
               id.Data3, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return kErr_None;
}

std::wstring GuidToString(const ::GUID& id)
{
    wchar_t text[kTextSize];
    std::ignore = GuidToString(id, text, kTextSize);
    return text;
}

::GUID NewGuid()
{
    ::GUID id = {};
    UuidCreate(&id);
    return id;
}

} // namespace Common::GUID
