#pragma once

#include "tests/support/import_hook.h"

#include <map>
#include <string>

namespace Testing
{

// While the hook lives, a write of a registry value of one of these names fails with its status. One hook at a time.
[[nodiscard]] inline CImportHook FailWrites(std::map<std::wstring, LSTATUS> failures,
                                            HMODULE module = GetModuleHandleW(nullptr))
{
    return {module, IMPORT(RegSetValueExW), [failures](auto original, HKEY key, LPCWSTR name, auto... rest) {
                const auto failure = failures.find(name);
                return failure != failures.end() ? failure->second : original(key, name, rest...);
            }};
}

} // namespace Testing
