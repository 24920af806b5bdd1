#pragma once

#include "foundation/error.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The standard alphabet with "=" padding and no line breaks. On failure the out argument is unchanged.
namespace Common
{

EErrorCode base64_encode(std::span<const BYTE> bytes, std::wstring& text);

// Refuses only a length that is no multiple of four. Any character outside the alphabet decodes as zero, so exchange
// files that have always been accepted still are.
EErrorCode base64_decode(std::wstring_view text, std::vector<BYTE>& bytes);

} // namespace Common
