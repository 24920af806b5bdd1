#pragma once

#include <windows.h>
#include <winternl.h>

#include <cctype>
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

} // namespace Testing
