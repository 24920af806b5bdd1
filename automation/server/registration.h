#pragma once

#include <windows.h>

// Writes the library's two classes and its type library into the registry, or takes them out again.
// Each stops at the first failure, and undoes nothing.
namespace Com
{

HRESULT RegisterServer(bool perUser);
HRESULT UnregisterServer(bool perUser);

} // namespace Com
