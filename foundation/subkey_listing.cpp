#include "foundation/subkey_listing.h"

#include "foundation/registry_helper.h"
#include "foundation/subkey_watch.h"

#include <set>

namespace Win32Helper::RegistryHelper
{
namespace
{

constexpr int kMaxWalks = 100;

// One walk, and whether no subkey came or went while it ran. The watch is on a handle of its own, so that it ends with
// the walk.
LSTATUS Walk(HKEY key, std::vector<std::wstring>& names, bool& quiet)
{
    CRegistryKey watched;
    CSubKeyWatch watch;
    if (RegOpenKeyExW(key, nullptr, 0, KEY_NOTIFY | KEY_WOW64_64KEY, watched.Put()) == ERROR_SUCCESS)
    {
        std::ignore = watch.Arm(watched.Get()); // A watch that is not armed is never quiet.
    }
    const LSTATUS status = ReadSubKeyNames(key, MAXDWORD, MAXDWORD, names);
    quiet = watch.IsQuiet();
    return status;
}

} // namespace

// Two walks that a change came into can skip a key alike, so no comparison of them proves anything. A walk that found
// no key found none that stayed.
LSTATUS SnapshotSubKeyNames(HKEY key, std::vector<std::wstring>& names)
{
    std::set<std::wstring> everSeen;
    for (int walk = 0; walk < kMaxWalks; ++walk)
    {
        bool quiet = false;
        if (const LSTATUS status = Walk(key, names, quiet); status != ERROR_NO_MORE_ITEMS)
        {
            names.clear();
            return status;
        }
        if (quiet || names.empty())
        {
            return ERROR_SUCCESS;
        }
        everSeen.insert(names.begin(), names.end());
    }

    // The keys never came to rest. A name too many only fails to open, but one too few loses an event.
    names.assign(everSeen.begin(), everSeen.end());
    return ERROR_SUCCESS;
}

EErrorCode ListSubKeys(HKEY key, std::vector<std::wstring>& names)
{
    DWORD count = 0;
    DWORD capacity = 0;
    RETURN_IF_ERROR(GetSubKeysInfo(key, count, capacity));
    names.clear();
    if (count == 0)
    {
        return kErr_None; // There was a moment without any.
    }
    if (const LSTATUS status = SnapshotSubKeyNames(key, names); status != ERROR_SUCCESS)
    {
        std::ignore = ReportSubKeyNamesFailure(status);
    }
    return kErr_None;
}

} // namespace Win32Helper::RegistryHelper
