#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Com
{

// Runs a registration script, forwards or backwards. It knows as much of the usual form as our script uses:
//
//   script:  HKCR { entries }
//   entry:   [NoRemove | ForceRemove] name [= s 'text'] [{ entries }]      a key, with its default value
//            val name = s 'text'                                           a value of the key around it
//
// Variables, written %NAME% in any case, are replaced after the script has been split into words. So nothing in their
// values, such as the apostrophes and percent signs of a folder's name, can change how it is read.
class CRegistrar
{
public:
    // Per user, HKCR stands for HKCU\Software\Classes.
    explicit CRegistrar(bool perUser) : m_PerUser(perUser) {}

    void AddReplacement(std::wstring name, std::wstring value);

    // A script that does not parse is E_INVALIDARG, and changes nothing.
    HRESULT Register(std::wstring_view script) const;

    // Removes the keys, but for those marked NoRemove, and others that have gained subkeys unless marked ForceRemove.
    HRESULT Unregister(std::wstring_view script) const;

private:
    HRESULT Run(std::wstring_view script, bool forwards) const;

    const bool m_PerUser;
    std::vector<std::pair<std::wstring, std::wstring>> m_Replacements;
};

} // namespace Com
