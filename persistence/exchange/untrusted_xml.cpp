#include "persistence/exchange/untrusted_xml.h"

#include "foundation/scope_exit.h"
#include "foundation/thread.h"

#include <algorithm>

namespace AudioGraphSettings::Registry
{
namespace
{

// A real file has at most four tags and one attribute for each setting, and is four elements deep. The two counts
// are of the characters '<' and '=', wherever they stand, so that no quirk of the parser can get round them.
constexpr std::ptrdiff_t kMaxTags = 16384;
constexpr std::ptrdiff_t kMaxAttributes = 1024; // TinyXML compares each with all before it.
constexpr int kMaxDepth = 32;

// TinyXML recurses for each level, to parse and to destroy. This holds kMaxTags levels, which the host's may not.
constexpr std::size_t kParserStackSize = kMaxTags * 2048;

bool IsUtf8WithoutNul(const std::string& text)
{
    return text.find('\0') == std::string::npos && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                                       static_cast<int>(text.size()), nullptr, 0) > 0;
}

// NOLINTNEXTLINE(misc-no-recursion): no deeper than the limit.
bool IsDeeperThan(const TiXmlNode& node, int levels)
{
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
    {
        if (levels == 0 || IsDeeperThan(*child, levels - 1))
        {
            return true;
        }
    }
    return false;
}

} // namespace

bool ParseUntrustedXml(const std::string& text, TiXmlDocument& document)
{
    document.Clear();
    if (std::ranges::count(text, '<') > kMaxTags || std::ranges::count(text, '=') > kMaxAttributes ||
        !IsUtf8WithoutNul(text))
    {
        return false;
    }

    bool accepted = false;
    const auto parse = [&] {
        const CScopeExit clearRefused([&] {
            if (!accepted)
            {
                document.Clear();
            }
        });
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        accepted = !document.Error() && !IsDeeperThan(document, kMaxDepth);
        return DWORD{0};
    };
    CThread parser;
    std::ignore = parser.Start(THIS_FUNCTION, parse, kParserStackSize);
    parser.Join();
    return accepted;
}

} // namespace AudioGraphSettings::Registry
