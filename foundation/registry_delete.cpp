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

// What a tree delete opens each key with. The trees that the library deletes have 2 levels below the top, but a peer
// can put up to the 512 that the registry holds below them.
constexpr REGSAM kDeleteAccess = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_64KEY;
constexpr std::size_t kMaxHeldKeys = 4096;

// A held key takes two: its own name, and the end of its list. The rest is for names that go before they are opened.
constexpr std::size_t kMaxNamesRead = 4 * kMaxHeldKeys;
constexpr int kMaxDeletePasses = 100;
constexpr DWORD kMaxDeletedValues = 65536;
constexpr DWORD kMaxValueNameLength = 16383;

// The key that a delete names: itself, and not one that it links to. An empty name would be the parent.
LSTATUS OpenNamedItself(HKEY parent, const wchar_t* name, REGSAM access, CRegistryKey& key)
{
    return *name ? RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, access, key.Put()) : ERROR_INVALID_PARAMETER;
}

// Opens the keys below the root, each before those below it, so that deleting them from the last empties each before
// its parent. A link is opened itself. At a bound it stops without finishing. The way down to the key that it lists
// is kept on the heap, however deep the tree.
LSTATUS OpenKeysBelow(HKEY root, std::vector<CRegistryKey>& keys, bool& finished)
{
    struct Level
    {
        HKEY key;
        DWORD nextIndex;
    };
    std::vector<Level> path = {{root, 0}};
    for (std::size_t read = 0; read < kMaxNamesRead && keys.size() < kMaxHeldKeys && !path.empty(); ++read)
    {
        const HKEY parent = path.back().key;
        std::wstring name;
        if (const LSTATUS status = ReadSubKeyName(parent, path.back().nextIndex++, MAXDWORD, name);
            status != ERROR_SUCCESS)
        {
            // A key that has gone has nothing left below it.
            if (status != ERROR_NO_MORE_ITEMS && status != ERROR_KEY_DELETED)
            {
                return status;
            }
            path.pop_back();
            continue;
        }

        CRegistryKey key;
        const LSTATUS status = RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, kDeleteAccess, key.Put());
        if (status == ERROR_SUCCESS)
        {
            path.push_back({keys.emplace_back(std::move(key)).Get(), 0});
        }
        else if (status != ERROR_FILE_NOT_FOUND && status != ERROR_KEY_DELETED)
        {
            return status;
        }
    }
    finished = path.empty();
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
        bool finished = false;
        if (const LSTATUS opened = OpenKeysBelow(root, keys, finished); opened != ERROR_SUCCESS)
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
        if (status == ERROR_SUCCESS && !finished)
        {
            status = ERROR_ACCESS_DENIED; // There is more.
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

// Most keys hold none, and go at the first call.
LSTATUS DeleteKeyAndBelow(HKEY key)
{
    const LSTATUS status = DeleteOpenKey(key);
    return status == ERROR_ACCESS_DENIED ? DeleteTreeBelow(key, true) : status;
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
        return DeleteKeyAndBelow(key.Get());
    }
    catch (...) // Only an allocation can fail so.
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

LSTATUS DeleteOpenTree(HKEY key) noexcept
{
    try
    {
        return IsKeyDeleted(key) ? ERROR_FILE_NOT_FOUND : DeleteKeyAndBelow(key);
    }
    catch (...) // Only an allocation can fail so.
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace Win32Helper::RegistryHelper
