#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

namespace Common
{

// A text of at most Size - 1 characters: always terminated, never on the heap. What does not fit is cut off.
// Formats have their Windows meaning: %s is a text of the buffer's own width, and %S one of the other.
template <class Char, std::size_t Size>
class CTextBuffer
{
public:
    const Char* Get() const { return m_Text; }

    // Returns whether the whole text fitted.
    bool FormatV(const Char* format, va_list arguments)
    {
        int length = 0;
        if constexpr (std::is_same_v<Char, wchar_t>)
        {
            length = _vsnwprintf(m_Text, Size - 1, format, arguments);
        }
        else
        {
            length = _vsnprintf(m_Text, Size - 1, format, arguments);
        }
        return length >= 0 && static_cast<std::size_t>(length) < Size;
    }

    bool Format(const Char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        const bool fitted = FormatV(format, arguments);
        va_end(arguments);
        return fitted;
    }

    void TrimLineBreaks()
    {
        std::size_t length = std::char_traits<Char>::length(m_Text);
        while (length > 0 && (m_Text[length - 1] == '\r' || m_Text[length - 1] == '\n'))
        {
            m_Text[--length] = 0;
        }
    }

private:
    Char m_Text[Size] = {}; // The last character is never written.
};

} // namespace Common
