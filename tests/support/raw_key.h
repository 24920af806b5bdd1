#pragma once

#include "tests/support/guid_text.h"

#include <windows.h>

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace Testing
{

using Bytes = std::vector<BYTE>;

// The most levels of keys that the registry holds.
inline constexpr int kMaxKeyDepth = 512;

// The memory of an array, a vector or a string.
template <class Elements>
Bytes BytesOf(const Elements& elements)
{
    const auto* first = reinterpret_cast<const BYTE*>(std::data(elements));
    return Bytes(first, first + std::span(elements).size_bytes());
}

// A value exactly as it is stored.
struct RawValue
{
    DWORD kind = REG_NONE;
    Bytes bytes;

    bool operator==(const RawValue&) const = default;
};

void PrintTo(const RawValue& value, std::ostream* stream);

// Values by name. In the snapshot of a tree a name is a path, and each subkey has an empty entry "Path\".
using RawValues = std::map<std::wstring, RawValue>;

// An open registry key, reached with plain Win32 calls, so that the library is never its own witness. A change that
// fails, fails the test. Copies share the handle, and any thread may use it.
class CRawKey
{
public:
    CRawKey() = default;

    static CRawKey Own(HKEY key);
    static CRawKey Borrow(HKEY key); // A predefined key, or a handle that stays the caller's.

    explicit operator bool() const { return m_Key != nullptr; }
    HKEY Get() const { return m_Key.get(); }

    // A path may go down several levels. Open gives an empty key if there is none; Create opens one that exists.
    CRawKey Open(const std::wstring& path, REGSAM access = KEY_ALL_ACCESS) const;
    CRawKey Create(const std::wstring& path, DWORD options = REG_OPTION_NON_VOLATILE) const;
    bool HasKey(const std::wstring& path) const { return static_cast<bool>(Open(path)); }
    void DeleteTree(const std::wstring& path) const; // An absent key is no failure.
    std::vector<std::wstring> SubKeys() const;       // Sorted. None is skipped because another is deleted meanwhile.
    bool IsVolatile() const;                         // Makes and deletes a subkey to find out.

    // Keys of one name, each below the one before, as many levels deep. Gives the deepest.
    CRawKey CreateChain(const std::wstring& name, int levels, DWORD options = REG_OPTION_NON_VOLATILE) const;

    void Set(const std::wstring& name, const RawValue& value) const;
    void SetDword(const std::wstring& name, DWORD value) const;
    void SetFloat(const std::wstring& name, float value) const;
    void SetText(const std::wstring& name, const std::wstring& text) const;
    void SetGuid(const std::wstring& name, const GUID& id) const { SetText(name, GuidText(id)); }
    void SetBytes(const std::wstring& name, const Bytes& bytes) const { Set(name, {REG_BINARY, bytes}); }
    void DeleteValue(const std::wstring& name) const;

    // A getter gives nothing unless the value has exactly the form that its setter writes.
    std::optional<RawValue> GetValue(const std::wstring& name) const;
    std::optional<DWORD> GetDword(const std::wstring& name) const;
    std::optional<float> GetFloat(const std::wstring& name) const;
    std::optional<std::wstring> GetText(const std::wstring& name) const;
    std::optional<GUID> GetGuid(const std::wstring& name) const;
    std::optional<Bytes> GetBytes(const std::wstring& name) const;
    bool HasValue(const std::wstring& name) const { return GetValue(name).has_value(); }

    RawValues Values() const;   // Of this key alone.
    RawValues Snapshot() const; // Of the whole tree. Two are equal if nothing was changed between them.

private:
    std::shared_ptr<std::remove_pointer_t<HKEY>> m_Key;
};

} // namespace Testing
