#pragma once

#include <windows.h>
#include <winternl.h>

#include <cctype>
#include <string>
#include <string_view>

extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key); // In ntdll, but not in MinGW's headers.

namespace Testing
{

// Status codes, whose header clashes with windows.h.
inline constexpr auto kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
inline constexpr auto kStatusRegistryIoFailed = static_cast<NTSTATUS>(0xC000014D);

// Whether an imported function works on the registry: a Reg call of advapi32, or a native call on a key.
inline bool IsRegistryCall(std::string_view name)
{
    const bool win32 = name.starts_with("Reg") && name.size() > 3 && std::isupper(static_cast<unsigned char>(name[3]));
    const bool native = name.starts_with("Nt") && name.find("Key") != std::string_view::npos;
    return win32 || native;
}

// A replacement for RegOpenKeyExW that refuses to open a key of that name as itself, as a delete does, the way the
// system refuses a key whose access list shuts us out.
inline auto RefusingToOpenItself(std::wstring name)
{
    return [name = std::move(name)](auto original, HKEY parent, LPCWSTR subKey, DWORD options, auto... rest) {
        const bool refused = (options & REG_OPTION_OPEN_LINK) != 0 && subKey && subKey == name;
        return refused ? ERROR_ACCESS_DENIED : original(parent, subKey, options, rest...);
    };
}

} // namespace Testing
