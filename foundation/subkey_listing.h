#pragma once

#include "foundation/error.h"

#include <windows.h>

#include <string>
#include <vector>

// Lists of the subkeys of a key that others may change meanwhile. A walk by index skips a key when one before it is
// deleted, and reads one twice when one comes before it, so a list is taken from a walk that no change came into.
namespace Win32Helper::RegistryHelper
{

// Every subkey that exists throughout the call, once each, however others come and go meanwhile. Where they never
// come to rest, it ends after 100 walks with the names of all of them, of which some may be gone. Records nothing.
LSTATUS SnapshotSubKeyNames(HKEY key, std::vector<std::wstring>& names);

// The snapshot that a list is filled from. Fails if the key cannot be queried; names that cannot be read are recorded
// and leave the list empty.
EErrorCode ListSubKeys(HKEY key, std::vector<std::wstring>& names);

} // namespace Win32Helper::RegistryHelper
