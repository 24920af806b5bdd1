#pragma once

#include <windows.h>

// Deletes that follow no registry link: each opens the key that it deletes as itself, and deletes it through its own
// handle, so that a link is deleted and what it leads to is left alone. None records anything.
namespace Win32Helper::RegistryHelper
{

// Deletes the key of an open handle, which needs DELETE access: the key itself, and not one that it links to. A key
// that holds subkeys is refused with ERROR_ACCESS_DENIED; one that is deleted already counts as deleted.
LSTATUS DeleteOpenKey(HKEY key);

// Deletes the key of an open handle and all below it, as DeleteTree below does with its name: the key itself, wherever
// the path that it was opened by led, and never one that a link below it leads to. The handle needs DELETE,
// KEY_ENUMERATE_SUB_KEYS and KEY_QUERY_VALUE access. Gives ERROR_FILE_NOT_FOUND for a key that is deleted already, as
// for an absent name; bounded and failing as DeleteTree is. Never throws.
LSTATUS DeleteOpenTree(HKEY key) noexcept;

// Deletes a key that holds no subkeys, as RegDeleteKeyExW does, but a link itself and not what it leads to. An empty
// name, which would be the parent itself, is refused with ERROR_INVALID_PARAMETER.
LSTATUS DeleteKey(HKEY parent, const wchar_t* name);

// Deletes the key and all below it, as RegDeleteTreeW does, but never follows a link: a link is deleted itself, and
// what it leads to is left alone. An empty name is refused as above. A null name empties the open key of its subkeys
// and then of its values, of which it takes 65,536 at most. Gives ERROR_FILE_NOT_FOUND for an absent key; a key below
// that another deletes meanwhile counts as deleted. Takes a tree of any depth.
//
// Each pass opens and lists up to 4,096 keys before it deletes the first, so a failure leaves a tree of up to 4,096
// keys whole, unless deleting itself fails; a larger tree takes more passes. A pass holds no more handles than that and
// reads no more than 16,384 names, and after 100 passes a tree that keeps growing fails with ERROR_ACCESS_DENIED, as
// do more values than it takes. Never throws.
LSTATUS DeleteTree(HKEY parent, const wchar_t* name) noexcept;

} // namespace Win32Helper::RegistryHelper
