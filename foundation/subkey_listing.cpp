#include "foundation/subkey_listing.h"

#include "foundation/registry_helper.h"
#include "foundation/subkey_watch.h"

#include <optional>
#include <set>

namespace Win32Helper::RegistryHelper
{
namespace
{

// One walk, if no subkey came or went while it ran. The watch is on a handle of its own, so that it ends with it.
bool ReadSubKeyNamesOnce(HKEY key, std::vector<std::wstring>& names)
{
    CRegistryKey watched;
    CSubKeyWatch watch;
    return RegOpenKeyExW(key, nullptr, 0, KEY_NOTIFY | KEY_WOW64_64KEY, watched.Put()) == ERROR_SUCCESS &&
           watch.Arm(watched.Get()) && ReadSubKeyNames(key, MAXDWORD, MAXDWORD, names) == ERROR_NO_MORE_ITEMS &&
           watch.IsQuiet();
}

} // namespace

// A walk by index skips a name only if a key behind it is deleted: one that it has read, or one that was made behind
// it, which made it repeat a name. So a walk missed nothing if it repeated no name and the next finds them all again.
LSTATUS SnapshotSubKeyNames(HKEY key, std::vector<std::wstring>& names)
{
    constexpr int kMaxWalks = 100;

    std::optional<std::set<std::wstring>> previous;
    std::set<std::wstring> everSeen;
    for (int walk = 0; walk < kMaxWalks; ++walk)
    {
        if (const LSTATUS status = ReadSubKeyNames(key, MAXDWORD, MAXDWORD, names); status != ERROR_NO_MORE_ITEMS)
        {
            names.clear();
            return status;
        }

        std::set<std::wstring> current;
        const auto repeats = std::erase_if(names, [&](const auto& name) { return !current.insert(name).second; });
        if (names.empty() || (previous && std::ranges::includes(current, *previous)))
        {
            return ERROR_SUCCESS;
        }
        previous = repeats == 0 ? std::optional(current) : std::nullopt;
        everSeen.merge(current);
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
    if (count > 0 && ReadSubKeyNamesOnce(key, names))
    {
        return kErr_None;
    }
    if (const LSTATUS status = SnapshotSubKeyNames(key, names); status != ERROR_SUCCESS)
    {
        std::ignore = ReportSubKeyNamesFailure(status);
    }
    return kErr_None;
}

} // namespace Win32Helper::RegistryHelper
