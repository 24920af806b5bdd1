#include "foundation/registry_delete.h"

#include "foundation/handles.h"
#include "foundation/registry_helper.h"

#include <winternl.h>

#include <string>
#include <vector>

extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key); // In ntdll, but not in MinGW's headers.

namespace Win32Helper::RegistryHelper
{
namespace
{

// What a tree delete takes on. The registry allows 512 levels; the trees that the library deletes have 2 below the top.
constexpr REGSAM kDeleteAccess = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_64KEY;
constexpr int kMaxDeleteDepth = 16;
constexpr std::size_t kMaxHeldKeys = 4096; // Each pass holds them open. A larger tree takes more passes.
constexpr int kMaxDeletePasses = 100;
constexpr DWORD kMaxDeletedValues = 65536;
constexpr DWORD kMaxValueNameLength = 16383;

// The key that a delete names: itself, and not one that it links to. An empty name would be the parent.
LSTATUS OpenNamedItself(HKEY parent, const wchar_t* name, REGSAM access, CRegistryKey& key)
{
    return *name ? RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, access, key.Put()) : ERROR_INVALID_PARAMETER;
}

// Opens the keys below one, at most kMaxHeldKeys in all, each before those below it. A link is opened itself.
// NOLINTNEXTLINE(misc-no-recursion): no deeper than kMaxDeleteDepth.
LSTATUS OpenKeysBelow(HKEY key, int depth, std::vector<CRegistryKey>& keys)
{
    std::vector<std::wstring> names;
    if (const LSTATUS status = ReadSubKeyNames(key, MAXDWORD, MAXDWORD, names); status != ERROR_NO_MORE_ITEMS)
    {
        return status == ERROR_KEY_DELETED ? ERROR_SUCCESS : status;
    }
    if (!names.empty() && depth == kMaxDeleteDepth)
    {
        return ERROR_STACK_OVERFLOW;
    }
    for (const std::wstring& name : names)
    {
        if (keys.size() == kMaxHeldKeys)
        {
            break;
        }
        CRegistryKey subKey;
        const LSTATUS status = RegOpenKeyExW(key, name.c_str(), REG_OPTION_OPEN_LINK, kDeleteAccess, subKey.Put());
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED)
        {
            continue;
        }
        if (status != ERROR_SUCCESS)
        {
            return status;
        }
        const HKEY opened = keys.emplace_back(std::move(subKey)).Get();
        if (const LSTATUS below = OpenKeysBelow(opened, depth + 1, keys); below != ERROR_SUCCESS)
        {
            return below;
        }
    }
    return ERROR_SUCCESS;
}

LSTATUS DeleteValues(HKEY key)
{
    std::wstring name(kMaxValueNameLength + 1, L'\0');
    for (DWORD deleted = 0; deleted < kMaxDeletedValues; ++deleted)
    {
        auto length = static_cast<DWORD>(name.size());
        LSTATUS status = RegEnumValueW(key, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS)
        {
            status = RegDeleteValueW(key, name.c_str());
        }
        if (status != ERROR_SUCCESS)
        {
            return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
        }
    }
    return ERROR_ACCESS_DENIED;
}

// A sender can slip a key in below one that has just been emptied, which then refuses to go until the next pass.
LSTATUS DeleteTreeBelow(HKEY root, bool withRoot)
{
    LSTATUS status = ERROR_ACCESS_DENIED;
    for (int pass = 0; pass < kMaxDeletePasses && status == ERROR_ACCESS_DENIED; ++pass)
    {
        std::vector<CRegistryKey> keys;
        if (const LSTATUS opened = OpenKeysBelow(root, 0, keys); opened != ERROR_SUCCESS)
        {
            return opened;
        }
        status = ERROR_SUCCESS;
        for (auto key = keys.rbegin(); key != keys.rend() && (status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED);
             ++key)
        {
            const LSTATUS deleted = DeleteOpenKey(key->Get());
            status = deleted == ERROR_SUCCESS ? status : deleted;
        }
        if (status == ERROR_SUCCESS && keys.size() == kMaxHeldKeys)
        {
            status = ERROR_ACCESS_DENIED; // There may be more.
        }
        if (status == ERROR_SUCCESS)
        {
            if (!withRoot)
            {
                return DeleteValues(root);
            }
            status = DeleteOpenKey(root);
        }
    }
    return status;
}

} // namespace

LSTATUS DeleteOpenKey(HKEY key)
{
    const auto status = static_cast<LSTATUS>(RtlNtStatusToDosError(NtDeleteKey(key)));
    return status == ERROR_KEY_DELETED ? ERROR_SUCCESS : status;
}

LSTATUS DeleteKey(HKEY parent, const wchar_t* name)
{
    if (!name)
    {
        return ERROR_INVALID_PARAMETER;
    }
    CRegistryKey key;
    const LSTATUS status = OpenNamedItself(parent, name, DELETE | KEY_WOW64_64KEY, key);
    return status == ERROR_SUCCESS ? DeleteOpenKey(key.Get()) : status;
}

LSTATUS DeleteTree(HKEY parent, const wchar_t* name) noexcept
{
    try
    {
        if (!name)
        {
            return DeleteTreeBelow(parent, false);
        }
        CRegistryKey key;
        if (const LSTATUS status = OpenNamedItself(parent, name, kDeleteAccess, key); status != ERROR_SUCCESS)
        {
            return status;
        }

        // Most keys hold none, and go at the first call.
        const LSTATUS status = DeleteOpenKey(key.Get());
        return status == ERROR_ACCESS_DENIED ? DeleteTreeBelow(key.Get(), true) : status;
    }
    catch (...) // Only an allocation can fail so.
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace Win32Helper::RegistryHelper
