#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Common::Detail
{

// Cuts "Result Space::Class::Function(Arguments)" down to "Space::Class::Function".
struct FunctionName
{
    constexpr explicit FunctionName(std::string_view signature)
    {
        signature = signature.substr(0, signature.find('('));
        const std::size_t beforeName = signature.find_last_of(" *&");
        signature.remove_prefix(beforeName == std::string_view::npos ? 0 : beforeName + 1);
        std::copy(signature.begin(), signature.end(), text);
    }

    char text[96] = {};
};

template <FunctionName name>
inline constexpr FunctionName kFunctionName = name;

} // namespace Common::Detail

// The qualified name of the enclosing function, as a constant text. A lambda counts as the function around it.
// Error records carry these names, so renaming a function that reports changes the log.
#define THIS_FUNCTION (::Common::Detail::kFunctionName<::Common::Detail::FunctionName(__PRETTY_FUNCTION__)>.text)
