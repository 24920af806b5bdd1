#pragma once

#include "foundation/error.h"
#include "foundation/handles.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Typed access to the registry, with one mapping from Win32 results to error codes. Each failure is recorded.
//
// To the Try functions an absent key or value is a normal outcome: they succeed, record nothing and leave their out
// argument empty. The others answer kErr_NotFound. A value of another kind, or a null key, is kErr_InvalidParameter,
// and a value of a key that has been deleted is kErr_Unavailable.
//
// Any local user can write what these functions read, so they trust neither its kind, its size nor its terminator.
namespace Win32Helper::RegistryHelper
{

// ---- Keys

inline constexpr REGSAM kOpenAccess = KEY_READ | KEY_WRITE | KEY_WOW64_64KEY;

// Refuses a name from outside that would not name exactly one key: empty, over 255 characters, or with a backslash or
// a NUL in it.
EErrorCode CheckKeyName(std::wstring_view name);
bool IsKeyName(std::wstring_view name); // The same, without a record.

// Creates the key with the library's security descriptor. The options are REG_OPTION_NON_VOLATILE or
// REG_OPTION_VOLATILE. A key that exists gives kErr_AlreadyExists, and is opened all the same.
EErrorCode CreateSubKey(HKEY parent, const wchar_t* name, DWORD options, CRegistryKey& key);

// For callers of CreateSubKey to whom an existing key is as good as a new one.
inline EErrorCode AllowExisting(EErrorCode code)
{
    return code == kErr_AlreadyExists ? kErr_None : code;
}

EErrorCode TryOpenSubKey(HKEY parent, const wchar_t* name, CRegistryKey& key);
EErrorCode OpenSubKey(HKEY parent, const wchar_t* name, CRegistryKey& key);

// Records nothing: any failure leaves the key empty. For an open that only spares its caller a longer way.
CRegistryKey OpenSubKeyQuietly(HKEY parent, const wchar_t* name);

// As OpenSubKey, and with its records, for a key that is to be emptied: a link that somebody has put in its place is
// refused with kErr_CannotOpen, so that nothing is deleted or written where it leads.
EErrorCode OpenSubKeyThatIsNoLink(HKEY parent, const wchar_t* name, CRegistryKey& key);

enum class ELinks
{
    Follow,
    Refuse,
};

// One key on the way down a path, opened by name below the key before it, as OpenSubKey or OpenSubKeyThatIsNoLink
// opens it; but a failure to open it is recorded as OpenSubKey records one of the whole path.
EErrorCode OpenSubKeyOnPath(HKEY parent, const wchar_t* name, ELinks links, const wchar_t* path, CRegistryKey& key);

// Whether the open key has been deleted. A key made later under the same name is another key.
bool IsKeyDeleted(HKEY key);

// ---- Enumeration. A name's capacity counts its terminator.

// On failure the outputs are 0.
EErrorCode GetSubKeysInfo(HKEY key, DWORD& count, DWORD& nameCapacity);
EErrorCode GetValuesCount(HKEY key, DWORD& count);

// kErr_NotFound past the end, kErr_OutOfBounds for a longer name. Any other failure only leaves the name empty.
EErrorCode GetSubKeyName(HKEY key, DWORD index, DWORD capacity, std::optional<std::wstring>& name);

// The first count names. On failure, those that were read before it.
EErrorCode GetSubKeyNames(HKEY key, DWORD count, DWORD capacity, std::vector<std::wstring>& names);

// As the two above, without a record, and with the status that stopped them. The names stop at count, or with
// ERROR_NO_MORE_ITEMS at the end.
LSTATUS ReadSubKeyName(HKEY key, DWORD index, DWORD capacity, std::wstring& name);
LSTATUS ReadSubKeyNames(HKEY key, DWORD count, DWORD capacity, std::vector<std::wstring>& names);

// Records a read of names that the status stopped, as GetSubKeyNames does, and gives its code.
EErrorCode ReportSubKeyNamesFailure(LSTATUS status);

// ---- Writing values

EErrorCode SetDwValue(HKEY key, const wchar_t* name, DWORD value);
EErrorCode SetFloatValue(HKEY key, const wchar_t* name, float value);
EErrorCode SetStringValue(HKEY key, const wchar_t* name, const wchar_t* text);
EErrorCode SetStringValue(HKEY key, const wchar_t* name, const GUID& id);
EErrorCode SetBinaryValue(HKEY key, const wchar_t* name, std::span<const std::byte> bytes);

// The text form alone hands a null key to the registry, for kErr_CannotWrite. This refuses it as the others do.
EErrorCode SetStringValueOfOpenKey(HKEY key, const wchar_t* name, const wchar_t* text);

// The code for a failed RegSetValueExW.
EErrorCode WriteFailureCode(LSTATUS status);

// ---- Reading values

// A value of any size but four bytes is kErr_CannotRead.
EErrorCode TryGetDwValue(HKEY key, const wchar_t* name, std::optional<DWORD>& value);

// An absent value also sets false. Any other failure leaves the value alone.
EErrorCode GetBoolValue(HKEY key, const wchar_t* name, bool& value);

// An absent value is false, and no failure. A failure leaves the value alone.
EErrorCode GetOptionalFlag(HKEY key, const wchar_t* name, bool& value);

// The buffer always ends up terminated. A text that does not fit, like any failed read of a text, is kErr_CannotWrite:
// readers of the log know it by that number.
EErrorCode TryGetStringValue(HKEY key, const wchar_t* name, std::span<wchar_t> buffer, bool& found,
                             DWORD kind = REG_SZ);
EErrorCode GetStringValue(HKEY key, const wchar_t* name, std::span<wchar_t> buffer);

// The whole text, however long. On failure the text is unchanged.
EErrorCode GetStringValue(HKEY key, const wchar_t* name, std::wstring& text);

// Room for the text of a GUID value.
inline constexpr std::size_t kGuidValueSize = 40;

// A text that is no GUID is recorded, and read as the null GUID with success.
EErrorCode TryGetGuidValue(HKEY key, const wchar_t* name, std::optional<GUID>& id);
EErrorCode GetGuidValue(HKEY key, const wchar_t* name, GUID& id);

// Gives the size of the value, also with kErr_OutOfBounds. A buffer without data asks for the size alone.
EErrorCode TryGetBinaryValue(HKEY key, const wchar_t* name, std::span<std::byte> buffer, std::optional<DWORD>& size);

} // namespace Win32Helper::RegistryHelper
