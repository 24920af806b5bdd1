/*
 * Gives the library its own handle and path, and counts the locks that show whether it is still in
 * use.
 */
#include "automation/com/module.h"

#include <atomic>

// The identifiers that the public header declares are defined here.
#include <ole2.h>

#include <ocidl.h>

#include <initguid.h>

#include <CorvaneFXBSettingsControl.h>

extern "C" IMAGE_DOS_HEADER __ImageBase; // NOLINT(bugprone-reserved-identifier): the linker's name.

namespace Com::Module
{
namespace
{

std::atomic<LONG> g_LockCount = 0;

} // namespace

HMODULE GetHandle()
{
    // The linker puts this symbol at the start of the image, and that address is the module's
    // handle.
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

std::wstring GetPath()
{
    // Room for 32767 characters and the terminator. The call returns the length without the
    // terminator, or 0 on failure, so the resize leaves the path or an empty string.
    std::wstring path(UNICODE_STRING_MAX_CHARS + 1, L'\0');
    path.resize(GetModuleFileNameW(GetHandle(), path.data(), static_cast<DWORD>(path.size())));
    return path;
}

void Lock()
{
    ++g_LockCount;
}

void Unlock()
{
    --g_LockCount;
}

bool IsLocked()
{
    return g_LockCount != 0;
}

void Pin()
{
    HMODULE module = nullptr;
    // With FROM_ADDRESS the second argument is an address inside the module, not a name, hence the
    // cast.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<const wchar_t*>(GetHandle()), &module);
}

} // namespace Com::Module
