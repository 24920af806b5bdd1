/*
 * Reads a whole registration script into a tree of keys before it touches the registry, then
 * writes that tree or takes it out. The parser consumes the script word by word through Peek and
 * Accept, and ParseEntries and ParseKey call each other to follow the nesting. Run then hands the
 * top-level keys in turn to WriteKey or RemoveKey, which descend through the open handle of the
 * parent. The first failure they return ends the run, and the keys handled before it stay as they
 * are.
 */
#include "automation/server/registrar.h"

#include "automation/com/boundary.h"
#include "foundation/handles.h"
#include "foundation/text.h"

using Common::EqualsIgnoringAsciiCase;

// NOLINTBEGIN(misc-no-recursion): as deep as our own script.
namespace Com
{
namespace
{

using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

struct Key
{
    std::wstring name;
    bool noRemove = false;
    bool forceRemove = false;
    std::vector<std::pair<std::wstring, std::wstring>> values; // The default value has the empty name.
    std::vector<Key> subKeys;
};

class CParser
{
public:
    CParser(std::wstring_view script, const Replacements& replacements) : m_Rest(script), m_Replacements(replacements)
    {
    }

    bool ParseScript(Key& root) { return Accept(L"HKCR") && Accept(L"{") && ParseEntries(root) && Peek().empty(); }

private:
    // Up to and including the closing brace.
    bool ParseEntries(Key& parent)
    {
        while (!Accept(L"}"))
        {
            std::wstring name;
            // The reference to the new key stays good while ParseKey recurses, since nested
            // entries go into that key's own vectors. If a closing brace is missing, ParseText
            // finds no word at the end of the script and fails, which ends the loop.
            const bool parsed = Accept(L"val") ? ParseText(name) && Accept(L"=") && ParseValue(parent, name)
                                               : ParseKey(parent.subKeys.emplace_back());
            if (!parsed)
            {
                return false;
            }
        }
        return true;
    }

    bool ParseKey(Key& key)
    {
        // The two marks exclude each other: after NoRemove, a word ForceRemove is read as the
        // key's name.
        key.noRemove = Accept(L"NoRemove");
        key.forceRemove = !key.noRemove && Accept(L"ForceRemove");

        // An empty name would stand for the key around it.
        return ParseText(key.name) && !key.name.empty() && (!Accept(L"=") || ParseValue(key, {})) &&
               (!Accept(L"{") || ParseEntries(key));
    }

    bool ParseValue(Key& key, const std::wstring& name)
    {
        return Accept(L"s") && ParseText(key.values.emplace_back(name, L"").second);
    }

    // The next word, without its quotes and with its variables replaced.
    bool ParseText(std::wstring& text)
    {
        std::wstring_view word = Peek();
        const bool quoted = word.starts_with(L'\'');
        if (word.empty() || (quoted && !word.substr(1).ends_with(L'\'')))
        {
            return false;
        }
        m_Rest.remove_prefix(word.size());
        if (quoted)
        {
            word = word.substr(1, word.size() - 2);
        }

        // With x%Module%y, start is 1 and end is 8, so the name looked up has 8 - 1 - 1 = 6
        // characters. The x and the value go to text, and word shrinks to y. Without a second
        // percent sign the count is too large, substr cuts it at the end of the word, and the test
        // below fails.
        for (std::size_t start = 0; (start = word.find(L'%')) != std::wstring_view::npos;)
        {
            const std::size_t end = word.find(L'%', start + 1);
            const auto variable = std::ranges::find_if(m_Replacements, [&](const auto& replacement) {
                return EqualsIgnoringAsciiCase(replacement.first, word.substr(start + 1, end - start - 1));
            });
            if (end == std::wstring_view::npos || variable == m_Replacements.end())
            {
                return false;
            }
            text.append(word.substr(0, start)).append(variable->second);
            word.remove_prefix(end + 1);
        }
        text += word;
        return true;
    }

    // Consumes the next word only if all of it matches. So name{ is one word and holds no brace,
    // and a quoted 'val' is a key's name and not the keyword.
    bool Accept(std::wstring_view expected)
    {
        const bool found = EqualsIgnoringAsciiCase(Peek(), expected);
        m_Rest.remove_prefix(found ? expected.size() : 0);
        return found;
    }

    // Skips the blanks before the next word. Empty at the end. A quote that is never closed ends at the next blank.
    std::wstring_view Peek()
    {
        constexpr std::wstring_view kBlanks = L" \t\r\n";
        m_Rest.remove_prefix(std::min(m_Rest.find_first_not_of(kBlanks), m_Rest.size()));
        // For 'a b' c this gives the first five characters. The quotes stay on, so that ParseText
        // can tell such a word from a bare one.
        const std::size_t closingQuote = m_Rest.starts_with(L'\'') ? m_Rest.find(L'\'', 1) : std::wstring_view::npos;
        return m_Rest.substr(0, closingQuote != std::wstring_view::npos ? closingQuote + 1
                                                                        : m_Rest.find_first_of(kBlanks));
    }

    std::wstring_view m_Rest;
    const Replacements& m_Replacements;
};

// The macro may evaluate its argument more than once.
HRESULT ToHResult(LSTATUS status)
{
    return HRESULT_FROM_WIN32(status);
}

HRESULT UnlessAbsent(LSTATUS status)
{
    return status == ERROR_FILE_NOT_FOUND ? S_OK : ToHResult(status);
}

HRESULT WriteKey(HKEY parent, const Key& key)
{
    // Clears what an earlier registration left below the key, so that it ends with only what the
    // script gives it.
    if (key.forceRemove)
    {
        RETURN_IF_FAILED(UnlessAbsent(RegDeleteTreeW(parent, key.name.c_str())));
    }
    CRegistryKey opened;
    RETURN_IF_FAILED(ToHResult(RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_READ | KEY_WRITE, nullptr, opened.Put(), nullptr)));
    for (const auto& [name, text] : key.values)
    {
        // RegSetValueExW counts bytes and wants the terminating null included: CVControl has 9
        // characters, so its size is (9 + 1) * 2 = 20.
        const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        RETURN_IF_FAILED(ToHResult(
            RegSetValueExW(opened.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size)));
    }
    for (const Key& subKey : key.subKeys)
    {
        RETURN_IF_FAILED(WriteKey(opened.Get(), subKey));
    }
    return S_OK;
}

HRESULT RemoveKey(HKEY parent, const Key& key)
{
    if (key.forceRemove)
    {
        return UnlessAbsent(RegDeleteTreeW(parent, key.name.c_str()));
    }
    CRegistryKey opened;
    if (const LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, opened.Put());
        status != ERROR_SUCCESS)
    {
        // Below an absent key there is nothing to remove, so removing twice succeeds.
        return UnlessAbsent(status);
    }
    // Subkeys go first, because RegDeleteKeyW refuses a key that still has one.
    for (const Key& subKey : key.subKeys)
    {
        RETURN_IF_FAILED(RemoveKey(opened.Get(), subKey));
    }
    if (!key.noRemove)
    {
        RegDeleteKeyW(parent, key.name.c_str()); // Refused, rightly, if somebody else has a subkey there.
    }
    return S_OK;
}

} // namespace

void CRegistrar::AddReplacement(std::wstring name, std::wstring value)
{
    m_Replacements.emplace_back(std::move(name), std::move(value));
}

HRESULT CRegistrar::Register(std::wstring_view script) const
{
    return Run(script, /*forwards=*/true);
}

HRESULT CRegistrar::Unregister(std::wstring_view script) const
{
    return Run(script, /*forwards=*/false);
}

HRESULT CRegistrar::Run(std::wstring_view script, bool forwards) const
{
    Key classes;
    if (!CParser(script, m_Replacements).ParseScript(classes))
    {
        return E_INVALIDARG;
    }
    const HKEY root = m_PerUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
    for (Key& key : classes.subKeys)
    {
        // Only the top level needs the prefix, since deeper keys are opened from their parent's
        // handle: CLSID becomes Software\Classes\CLSID.
        key.name.insert(0, m_PerUser ? L"Software\\Classes\\" : L"");
        RETURN_IF_FAILED(forwards ? WriteKey(root, key) : RemoveKey(root, key));
    }
    return S_OK;
}

} // namespace Com
// NOLINTEND(misc-no-recursion)
