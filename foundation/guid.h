#pragma once

#include "foundation/error.h"

#include <windows.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Common::GUID
{

// Of the braced text, with its terminator.
inline constexpr std::size_t kTextSize = 39;

// The leading brace is optional, and whatever follows the last digit is ignored. On failure id is unchanged.
EErrorCode StringToGuid(const wchar_t* text, ::GUID& id);

// A text that is no GUID is recorded and gives the null GUID.
::GUID StringToGuid(const wchar_t* text);

// Braced and in upper case. A buffer under kTextSize characters gets no text, and kErr_OutOfBounds.
EErrorCode GuidToString(const ::GUID& id, wchar_t* buffer, std::size_t count);
std::wstring GuidToString(const ::GUID& id);

::GUID NewGuid();

// By the first eight bytes as a little-endian number, then by the last eight. Clients see this order in the indexes
// of profiles and applications.
struct Less
{
    bool operator()(const ::GUID& left, const ::GUID& right) const
    {
        using Halves = std::array<std::uint64_t, 2>;
        return std::bit_cast<Halves>(left) < std::bit_cast<Halves>(right);
    }
};

} // namespace Common::GUID
