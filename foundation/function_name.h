#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Common::Detail
{

// Cuts "Result Space::Class<Types>::Function(Arguments)" down to "Space::Class::Function".
struct FunctionName
{
    constexpr explicit FunctionName(std::string_view signature)
    {
        std::size_t length = 0;
        int depth = 0; // Of angle brackets.
        for (const char character : signature)
        {
            if (depth > 0 || character == '<')
            {
                depth += (character == '<') - (character == '>');
            }
            else if (character == '(')
            {
                break;
            }
            else if (character == ' ' || character == '*' || character == '&')
            {
                length = 0;
            }
            else
            {
                text[length++] = character;
            }
        }
        std::fill(text + length, std::end(text), '\0');
    }

    char text[96] = {};
};

template <FunctionName name>
inline constexpr FunctionName kFunctionName = name;

} // namespace Common::Detail

// The qualified name of the enclosing function, as a constant text. A lambda counts as the function around it.
// Error records carry these names, so renaming a function that reports changes the log.
#define THIS_FUNCTION (::Common::Detail::kFunctionName<::Common::Detail::FunctionName(__PRETTY_FUNCTION__)>.text)
