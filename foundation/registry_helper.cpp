/*
 * Wraps the Win32 registry calls for opening, listing, reading and writing keys, and turns their
 * LSTATUS results into EErrorCode values. Opens that record their failures run through TryOpenWith
 * and value writes through SetValue. Typed reads build a Query, which makes the call, and then let
 * its Check judge and record the answer. The enumeration functions named Read hand back the raw
 * status, and those named Get put a recorded code on top. Nothing is kept between calls: an opened
 * handle passes to the caller's CRegistryKey, and what was read goes to the caller's out
 * arguments.
 */
#include "foundation/registry_helper.h"

#include "foundation/guid.h"
#include "foundation/log.h"
#include "foundation/registry_security_descriptor.h"

#include <bit>
#include <cwchar>

using Common::Error::Report;

namespace Win32Helper::RegistryHelper
{
namespace
{

// DELETE and WRITE_DAC come on top of what an open asks for, so a handle from CreateSubKey can
// also delete its key or change its access list. A handle opened with kOpenAccess can do neither.
constexpr REGSAM kCreateAccess = kOpenAccess | DELETE | WRITE_DAC;
constexpr DWORD kMaxKeyNameLength = 255;

// The names under which failures are recorded, where more than one function does the work.
constexpr char kOpenSubKey[] = "Win32Helper::RegistryHelper::OpenSubKey";
constexpr char kOpenSubKeyThatIsNoLink[] = "Win32Helper::RegistryHelper::OpenSubKeyThatIsNoLink";
constexpr char kTryGetStringValue[] = "Win32Helper::RegistryHelper::TryGetStringValue";
constexpr char kTryOpenSubKey[] = "Win32Helper::RegistryHelper::TryOpenSubKey";

// The options are 0, or REG_OPTION_OPEN_LINK for a link itself. A failure names the path given: the name, unless the
// key is one on the way down a longer path.
EErrorCode TryOpenWith(HKEY parent, const wchar_t* name, DWORD options, const wchar_t* path, CRegistryKey& key)
{
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(parent, name, options, kOpenAccess, &opened);
    // ERROR_KEY_DELETED means that the parent behind the handle is gone. Nothing can exist below
    // it, so this counts as an absent key and not as a failure.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_KEY_DELETED)
    {
        Common::Log::Debug(L"Win32Helper::RegistryHelper::TryOpenSubKeyError %ld %s", status, path);
        return Report(kTryOpenSubKey, kErr_CannotOpen);
    }
    // An absent key empties the caller's object, so a handle from an earlier open cannot pass for
    // this one. The failure return above comes before this and leaves the object as it was.
    key.Reset(status == ERROR_SUCCESS ? opened : nullptr);
    return kErr_None;
}

// Absence is the one outcome recorded here: TryOpenWith reports it as success with an empty key,
// and has already recorded any other failure itself.
EErrorCode OpenWith(HKEY parent, const wchar_t* name, DWORD options, const wchar_t* path, CRegistryKey& key)
{
    RETURN_IF_ERROR(TryOpenWith(parent, name, options, path, key));
    return key ? kErr_None : Report(kOpenSubKey, kErr_NotFound, L"%s", path);
}

// GetSubKeyName takes kErr_CannotRead from here to mean a failure that it passes over. A status
// given a case of its own would therefore start to be reported there.
EErrorCode EnumerationFailureCode(LSTATUS status)
{
    switch (status)
    {
    case ERROR_NO_MORE_ITEMS:
        return kErr_NotFound;
    case ERROR_MORE_DATA:
        return kErr_OutOfBounds;
    default:
        return kErr_CannotRead;
    }
}

EErrorCode SetValue(const char* function, HKEY key, const wchar_t* name, DWORD kind, std::span<const std::byte> bytes)
{
    // RegSetValueExW takes a 32-bit size. Without this test the cast below would cut a larger one
    // short: 4 GiB plus 4 bytes would be written as 4 bytes.
    if (bytes.size() > MAXDWORD)
    {
        return Report(function, kErr_CannotWrite);
    }
    const LSTATUS status = RegSetValueExW(key, name, 0, kind, reinterpret_cast<const BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()));
    return status == ERROR_SUCCESS ? kErr_None : Report(function, WriteFailureCode(status));
}

// One RegQueryValueExW, and what its answer means to a reader that expects one kind of value.
struct Query
{
    // A null key makes no call, and leaves the initial status for Check to judge. A buffer whose
    // data pointer is null makes the call ask for the size alone, which succeeds without reading
    // any data.
    Query(HKEY key, const wchar_t* name, DWORD expected, std::span<std::byte> buffer)
        : expectedKind(expected), kind(expected),
          size(static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD))), hasKey(key != nullptr)
    {
        if (hasKey)
        {
            status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer.data()), &size);
        }
    }

    bool IsAbsent() const { return status == ERROR_FILE_NOT_FOUND; }

    // Records a failure. An absent value is none.
    EErrorCode Check(const char* function, EErrorCode otherFailure) const
    {
        // The null key comes first, since status and kind then hold only their initial values. An
        // absent value passes as kErr_None, so a caller must ask IsAbsent before it uses the data.
        if (!hasKey || (status == ERROR_SUCCESS && kind != expectedKind))
        {
            return Report(function, kErr_InvalidParameter);
        }
        if (status == ERROR_SUCCESS || IsAbsent())
        {
            return kErr_None;
        }
        return Report(function, status == ERROR_KEY_DELETED ? kErr_Unavailable : otherFailure);
    }

    DWORD expectedKind;
    DWORD kind;
    // In bytes: the room in the buffer before the call, and afterwards the size of the stored
    // value, also when ERROR_MORE_DATA says that it did not fit.
    DWORD size;
    bool hasKey;
    // Stays like this for a null key, so that it reads neither as success, nor as an absent value,
    // nor as one that is too large.
    LSTATUS status = ERROR_INVALID_HANDLE;
};

} // namespace

EErrorCode CheckKeyName(std::wstring_view name)
{
    return IsKeyName(name) ? kErr_None : REPORT_ERROR(kErr_InvalidParameter);
}

bool IsKeyName(std::wstring_view name)
{
    // A backslash would make the name a path, so that "a\b" opens b below a. A NUL would end it
    // early for the Win32 calls, which take a terminated string. A name of 255 characters still
    // passes, one of 256 does not.
    const auto endsName = [](wchar_t character) { return character == L'\\' || character == L'\0'; };
    return !name.empty() && name.size() <= kMaxKeyNameLength && !std::ranges::any_of(name, endsName);
}

EErrorCode CreateSubKey(HKEY parent, const wchar_t* name, DWORD options, CRegistryKey& key)
{
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    HKEY created = nullptr;
    DWORD disposition = 0;
    // The descriptor has to come first: if it fails, the create is skipped. Created with a null
    // descriptor, the key would get default security instead. A key that exists already keeps the
    // security it has.
    if (CRegistrySecurityDescriptor::GetSecurityDescriptor(&attributes.lpSecurityDescriptor) != kErr_None ||
        RegCreateKeyExW(parent, name, 0, nullptr, options, kCreateAccess, &attributes, &created, &disposition) !=
            ERROR_SUCCESS)
    {
        return REPORT_ERROR(kErr_CannotOpen);
    }
    // The handle is passed on before the disposition is looked at. AllowExisting depends on this,
    // because it turns kErr_AlreadyExists into success and its caller then uses the key.
    key.Reset(created);
    return disposition == REG_OPENED_EXISTING_KEY ? REPORT_ERROR(kErr_AlreadyExists) : kErr_None;
}

EErrorCode TryOpenSubKey(HKEY parent, const wchar_t* name, CRegistryKey& key)
{
    return TryOpenWith(parent, name, 0, name, key);
}

EErrorCode OpenSubKey(HKEY parent, const wchar_t* name, CRegistryKey& key)
{
    return OpenWith(parent, name, 0, name, key);
}

CRegistryKey OpenSubKeyQuietly(HKEY parent, const wchar_t* name)
{
    HKEY opened = nullptr;
    return CRegistryKey(RegOpenKeyExW(parent, name, 0, kOpenAccess, &opened) == ERROR_SUCCESS ? opened : nullptr);
}

EErrorCode OpenSubKeyThatIsNoLink(HKEY parent, const wchar_t* name, CRegistryKey& key)
{
    return OpenSubKeyOnPath(parent, name, ELinks::Refuse, name, key);
}

EErrorCode OpenSubKeyOnPath(HKEY parent, const wchar_t* name, ELinks links, const wchar_t* path, CRegistryKey& key)
{
    if (links == ELinks::Follow)
    {
        return OpenWith(parent, name, 0, path, key);
    }
    // Holds the handle until the checks are done. When the key is refused, this closes it and the
    // caller's object stays unchanged.
    CRegistryKey itself;
    // With REG_OPTION_OPEN_LINK a link is opened itself instead of its target; an ordinary key
    // opens as usual. Without it the query below would look at the target and find no sign of the
    // link.
    RETURN_IF_ERROR(OpenWith(parent, name, REG_OPTION_OPEN_LINK, path, itself));
    // A registry link keeps its target in the value SymbolicLinkValue, so it is enough to ask
    // whether that exists. The question goes to the same handle that is handed over, so replacing
    // the key under this name in the meantime changes nothing.
    const LSTATUS status = RegQueryValueExW(itself.Get(), L"SymbolicLinkValue", nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS)
    {
        return Report(kOpenSubKeyThatIsNoLink, kErr_CannotOpen, L"%s is a link", name);
    }
    // Only a missing value shows that the key is no link. Any other answer, such as denied access
    // or a key deleted meanwhile, refuses the key.
    if (status != ERROR_FILE_NOT_FOUND)
    {
        return Report(kOpenSubKeyThatIsNoLink, kErr_CannotOpen, L"%s cannot be checked for a link", name);
    }
    key = std::move(itself);
    return kErr_None;
}

bool IsKeyDeleted(HKEY key)
{
    // Asks for the unnamed value without reading it. Success and ERROR_FILE_NOT_FOUND both show a
    // live key, and any other failure, such as an invalid handle, also gives false.
    return RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_KEY_DELETED;
}

EErrorCode GetSubKeysInfo(HKEY key, DWORD& count, DWORD& nameCapacity)
{
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &nameCapacity, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
    {
        count = nameCapacity = 0;
        return REPORT_ERROR(kErr_CannotRead);
    }
    // The system counts the longest name without its terminator, so a longest name of 10
    // characters gives a capacity of 11. A longer key added after this call no longer fits, and
    // its enumeration ends with ERROR_MORE_DATA.
    ++nameCapacity;
    return kErr_None;
}

EErrorCode GetValuesCount(HKEY key, DWORD& count)
{
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
    {
        count = 0;
        return REPORT_ERROR(kErr_CannotRead);
    }
    return kErr_None;
}

EErrorCode GetSubKeyName(HKEY key, DWORD index, DWORD capacity, std::optional<std::wstring>& name)
{
    const LSTATUS status = ReadSubKeyName(key, index, capacity, name.emplace());
    if (status == ERROR_SUCCESS)
    {
        return kErr_None;
    }
    // Undoes the emplace above, so that a name is present only after a successful read.
    name.reset();
    const EErrorCode code = EnumerationFailureCode(status);
    // ERROR_KEY_DELETED, for example, maps to kErr_CannotRead and leaves here as kErr_None without
    // a record. A caller must therefore test the name as well as the code.
    return code == kErr_CannotRead ? kErr_None : REPORT_ERROR(code);
}

EErrorCode GetSubKeyNames(HKEY key, DWORD count, DWORD capacity, std::vector<std::wstring>& names)
{
    // Running out of keys before count is a failure here: a count of 5 on a key with 3 subkeys
    // gives the 3 names and kErr_NotFound.
    const LSTATUS status = ReadSubKeyNames(key, count, capacity, names);
    return status == ERROR_SUCCESS ? kErr_None : ReportSubKeyNamesFailure(status);
}

LSTATUS ReadSubKeyName(HKEY key, DWORD index, DWORD capacity, std::wstring& name)
{
    wchar_t buffer[kMaxKeyNameLength + 2]; // The system accepts one character more than it documents.
    // Never announces more room than the buffer has: a capacity of 300 becomes 257. A smaller
    // capacity is passed on as it is, so a name that exceeds it is refused with ERROR_MORE_DATA.
    const LSTATUS status = RegEnumKeyW(key, index, buffer, std::min<DWORD>(capacity, ARRAYSIZE(buffer)));
    if (status == ERROR_SUCCESS)
    {
        name = buffer;
    }
    return status;
}

LSTATUS ReadSubKeyNames(HKEY key, DWORD count, DWORD capacity, std::vector<std::wstring>& names)
{
    names.clear();
    // Goes by index, and indexes shift when subkeys come or go. A caller that means to delete the
    // keys should have the whole list before it deletes the first.
    for (DWORD index = 0; index < count; ++index)
    {
        std::wstring name;
        if (const LSTATUS status = ReadSubKeyName(key, index, capacity, name); status != ERROR_SUCCESS)
        {
            return status;
        }
        names.push_back(std::move(name));
    }
    return ERROR_SUCCESS;
}

EErrorCode ReportSubKeyNamesFailure(LSTATUS status)
{
    return Report("Win32Helper::RegistryHelper::GetSubKeyNames", EnumerationFailureCode(status));
}

EErrorCode SetDwValue(HKEY key, const wchar_t* name, DWORD value)
{
    return key ? SetValue(THIS_FUNCTION, key, name, REG_DWORD, std::as_bytes(std::span(&value, 1)))
               : REPORT_ERROR(kErr_InvalidParameter);
}

EErrorCode SetFloatValue(HKEY key, const wchar_t* name, float value)
{
    // Stores the bit pattern and not the rounded number: 1.0f is written as 0x3F800000. A reader
    // has to turn the DWORD back in the same way.
    return SetDwValue(key, name, std::bit_cast<DWORD>(value));
}

EErrorCode SetStringValue(HKEY key, const wchar_t* name, const wchar_t* text)
{
    // The terminator is stored too, as REG_SZ expects: "abc" is written as 4 characters, or 8
    // bytes.
    return text ? SetValue(THIS_FUNCTION, key, name, REG_SZ, std::as_bytes(std::span(text, std::wcslen(text) + 1)))
                : REPORT_ERROR(kErr_InvalidParameter);
}

EErrorCode SetStringValue(HKEY key, const wchar_t* name, const GUID& id)
{
    wchar_t text[Common::GUID::kTextSize];
    RETURN_IF_ERROR(Common::GUID::GuidToString(id, text, std::size(text)));
    // This way round, a null key gives kErr_InvalidParameter, where the text form would give
    // kErr_CannotWrite.
    return SetStringValueOfOpenKey(key, name, text);
}

EErrorCode SetStringValueOfOpenKey(HKEY key, const wchar_t* name, const wchar_t* text)
{
    return key ? SetStringValue(key, name, text)
               : Report("Win32Helper::RegistryHelper::SetStringValue", kErr_InvalidParameter);
}

EErrorCode SetBinaryValue(HKEY key, const wchar_t* name, std::span<const std::byte> bytes)
{
    return key ? SetValue(THIS_FUNCTION, key, name, REG_BINARY, bytes) : REPORT_ERROR(kErr_InvalidParameter);
}

EErrorCode WriteFailureCode(LSTATUS status)
{
    switch (status)
    {
    case ERROR_FILE_NOT_FOUND:
        return kErr_NotFound;
    case ERROR_KEY_DELETED:
        return kErr_Unavailable;
    default:
        return kErr_CannotWrite;
    }
}

EErrorCode TryGetDwValue(HKEY key, const wchar_t* name, std::optional<DWORD>& value)
{
    value.reset();
    DWORD stored = 0;
    const Query query(key, name, REG_DWORD, std::as_writable_bytes(std::span(&stored, 1)));
    RETURN_IF_ERROR(query.Check(THIS_FUNCTION, kErr_CannotRead));
    if (query.IsAbsent())
    {
        return kErr_None;
    }
    // The registry accepts a REG_DWORD of any size. One of 2 bytes would read successfully and
    // fill only half of the variable; a longer one has already failed in Check with
    // ERROR_MORE_DATA.
    if (query.size != sizeof(stored))
    {
        return REPORT_ERROR(kErr_CannotRead);
    }
    value = stored;
    return kErr_None;
}

EErrorCode GetBoolValue(HKEY key, const wchar_t* name, bool& value)
{
    std::optional<DWORD> stored;
    RETURN_IF_ERROR(TryGetDwValue(key, name, stored));
    value = stored.value_or(0) != 0;
    return stored ? kErr_None : REPORT_ERROR(kErr_NotFound);
}

EErrorCode GetOptionalFlag(HKEY key, const wchar_t* name, bool& value)
{
    std::optional<DWORD> stored;
    RETURN_IF_ERROR(TryGetDwValue(key, name, stored));
    value = stored.value_or(0) != 0;
    return kErr_None;
}

EErrorCode TryGetStringValue(HKEY key, const wchar_t* name, std::span<wchar_t> buffer, bool& found, DWORD kind)
{
    found = false;
    // Even a failed read writes a terminator at the end, which needs room for one character.
    if (buffer.empty())
    {
        return Report(kTryGetStringValue, kErr_InvalidParameter);
    }

    const Query query(key, name, kind, std::as_writable_bytes(buffer));
    EErrorCode code = query.Check(kTryGetStringValue, kErr_CannotWrite);
    std::size_t length = 0;
    if (code == kErr_None && !query.IsAbsent())
    {
        // The stored text may lack a terminator, so the search stops at the size that was read. A
        // last odd byte is dropped by the division.
        length = wcsnlen(buffer.data(), query.size / sizeof(wchar_t));
        // The terminator must fit as well. In a buffer of 4, a stored "abc" has length 3 and is
        // found; "abcd" stored without terminator fills all 4 and is refused.
        found = length < buffer.size();
        code = found ? kErr_None : Report(kTryGetStringValue, kErr_CannotWrite);
    }
    // When nothing was found, this blanks whatever the call may have left in the buffer.
    buffer[found ? length : 0] = L'\0';
    return code;
}

EErrorCode GetStringValue(HKEY key, const wchar_t* name, std::span<wchar_t> buffer)
{
    bool found = false;
    RETURN_IF_ERROR(TryGetStringValue(key, name, buffer, found));
    return found ? kErr_None : REPORT_ERROR(kErr_NotFound);
}

EErrorCode GetStringValue(HKEY key, const wchar_t* name, std::wstring& text)
{
    constexpr int kMaxAttempts = 8; // The value may grow between two of them.

    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 1;; ++attempt)
    {
        const Query query(key, name, REG_SZ, std::as_writable_bytes(std::span(buffer)));
        // On the last attempt ERROR_MORE_DATA is no longer caught here. It goes on to Check, which
        // records kErr_CannotWrite, and that ends the loop.
        if (query.status == ERROR_MORE_DATA && attempt < kMaxAttempts)
        {
            // The size is in bytes, and the extra character makes up for an odd one: 1001 bytes
            // give 501 characters, which hold 1002 bytes.
            buffer.resize(query.size / sizeof(wchar_t) + 1);
            continue;
        }
        RETURN_IF_ERROR(query.Check(kTryGetStringValue, kErr_CannotWrite));
        if (query.IsAbsent())
        {
            return REPORT_ERROR(kErr_NotFound);
        }
        text.assign(buffer.data(), wcsnlen(buffer.data(), query.size / sizeof(wchar_t)));
        return kErr_None;
    }
}

EErrorCode TryGetGuidValue(HKEY key, const wchar_t* name, std::optional<GUID>& id)
{
    id.reset();
    // A GUID in braces takes 38 characters and a terminator, which fits. A text too long for the
    // buffer fails in TryGetStringValue and is never parsed.
    wchar_t text[kGuidValueSize];
    bool found = false;
    RETURN_IF_ERROR(TryGetStringValue(key, name, text, found));
    if (found)
    {
        id = Common::GUID::StringToGuid(text);
    }
    return kErr_None;
}

EErrorCode GetGuidValue(HKEY key, const wchar_t* name, GUID& id)
{
    std::optional<GUID> stored;
    RETURN_IF_ERROR(TryGetGuidValue(key, name, stored));
    if (!stored)
    {
        return REPORT_ERROR(kErr_NotFound);
    }
    id = *stored;
    return kErr_None;
}

EErrorCode TryGetBinaryValue(HKEY key, const wchar_t* name, std::span<std::byte> buffer, std::optional<DWORD>& size)
{
    const Query query(key, name, REG_BINARY, buffer);
    const bool exists = query.status == ERROR_SUCCESS || query.status == ERROR_MORE_DATA;
    size = exists ? std::optional(query.size) : std::nullopt;
    // Handled before Check, which would turn this status into kErr_CannotRead. A REG_BINARY value
    // of 16 bytes read into 8 gives size 16 and kErr_OutOfBounds, so the caller can come back with
    // enough room.
    if (query.status == ERROR_MORE_DATA)
    {
        return REPORT_ERROR(query.kind == REG_BINARY ? kErr_OutOfBounds : kErr_InvalidParameter);
    }
    return query.Check(THIS_FUNCTION, kErr_CannotRead);
}

} // namespace Win32Helper::RegistryHelper
