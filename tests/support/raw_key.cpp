/*
 * Reads and changes the registry through a shared handle, whose deleter decides whether the last
 * copy closes it. The typed setters end in Set and the typed getters in GetValue, so the exact
 * bytes are handled in one place each. A change that fails is reported to GoogleTest, while a read
 * that fails gives an empty result. Snapshot joins Values and SubKeys recursively into one map
 * that can be compared.
 */
#include "tests/support/raw_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <utility>

namespace Testing
{

void PrintTo(const RawValue& value, std::ostream* stream)
{
    *stream << "kind " << value.kind << ", " << value.bytes.size() << " bytes ";
    // The dump stops after 80 bytes, but the size printed before it is that of the whole value.
    for (const BYTE byte : std::span(value.bytes).first(std::min<std::size_t>(value.bytes.size(), 80)))
    {
        constexpr char kDigits[] = "0123456789abcdef";
        *stream << kDigits[byte / 16] << kDigits[byte % 16];
    }
}

CRawKey CRawKey::Borrow(HKEY key)
{
    CRawKey borrowed;
    // The deleter does nothing, so the handle stays open when the last copy goes.
    borrowed.m_Key.reset(key, [](HKEY) {});
    return borrowed;
}

// Takes over the closing of the handle: the caller must not close it too.
CRawKey CRawKey::Own(HKEY key)
{
    CRawKey owned;
    owned.m_Key.reset(key, [](HKEY closing) { RegCloseKey(closing); });
    return owned;
}

// Any failure gives an empty key, a refused access as well as an absent key.
CRawKey CRawKey::Open(const std::wstring& path, REGSAM access) const
{
    HKEY key = nullptr;
    return RegOpenKeyExW(Get(), path.c_str(), 0, access, &key) == ERROR_SUCCESS ? Own(key) : CRawKey();
}

CRawKey CRawKey::Create(const std::wstring& path, DWORD options) const
{
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(Get(), path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << "creating " << path;
    return status == ERROR_SUCCESS ? Own(key) : CRawKey();
}

// Three levels of "A" give A\A\A, and zero levels give this key itself. One call can create only
// 32 levels, so each level has its own. A failed creation leaves an empty key, which ends the
// loop.
CRawKey CRawKey::CreateChain(const std::wstring& name, int levels, DWORD options) const
{
    CRawKey key = *this;
    for (int level = 0; level < levels && key; ++level)
    {
        key = key.Create(name, options);
    }
    return key;
}

void CRawKey::DeleteTree(const std::wstring& path) const
{
    const LSTATUS status = RegDeleteTreeW(Get(), path.c_str());
    EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status << " deleting " << path;
}

std::vector<std::wstring> CRawKey::SubKeys() const
{
    // A deletion shifts the indexes and can hide a name from one pass, so go on until the next finds them all again.
    std::set<std::wstring> names;
    std::set<std::wstring> before;
    // Say a, b and c exist, and a is deleted once it has been read. The first pass finds a and c,
    // because b has moved to index 0. The second finds b and c but not a, so a third has to
    // confirm them. A pass that finds nothing ends the loop at once.
    do
    {
        before = std::exchange(names, {});
        wchar_t name[256];
        for (DWORD index = 0; RegEnumKeyW(Get(), index, name, ARRAYSIZE(name)) == ERROR_SUCCESS; ++index)
        {
            names.insert(name);
        }
    } while (!names.empty() && (before.empty() || !std::ranges::includes(names, before)));
    return {names.begin(), names.end()};
}

bool CRawKey::IsVolatile() const
{
    HKEY key = nullptr;
    // This asks for a key that is not volatile, which the system refuses below a volatile one. The
    // key must have no Probe of its own, as it would be deleted.
    const LSTATUS status = RegCreateKeyW(Get(), L"Probe", &key);
    if (status == ERROR_SUCCESS)
    {
        RegCloseKey(key);
        DeleteTree(L"Probe");
        return false;
    }
    EXPECT_EQ(status, ERROR_CHILD_MUST_BE_VOLATILE);
    return true;
}

void CRawKey::Set(const std::wstring& name, const RawValue& value) const
{
    // The system adds to a text the terminator that it finds right behind it.
    Bytes bytes = value.bytes;
    // With 0xFF behind it, a text without a terminator is stored as it is. The size leaves these
    // four bytes out. They also give an empty value a valid pointer.
    bytes.insert(bytes.end(), 4, 0xFF);
    const auto size = static_cast<DWORD>(value.bytes.size());
    EXPECT_EQ(RegSetValueExW(Get(), name.c_str(), 0, value.kind, bytes.data(), size), ERROR_SUCCESS) << name;
}

void CRawKey::SetDword(const std::wstring& name, DWORD value) const
{
    Set(name, {REG_DWORD, BytesOf(std::span(&value, 1))});
}

void CRawKey::SetFloat(const std::wstring& name, float value) const
{
    // The float's bits are stored as a REG_DWORD: 1.0 becomes 0x3F800000.
    SetDword(name, std::bit_cast<DWORD>(value));
}

void CRawKey::SetText(const std::wstring& name, const std::wstring& text) const
{
    Set(name, {REG_SZ, BytesOf(text + L'\0')});
}

void CRawKey::DeleteValue(const std::wstring& name) const
{
    EXPECT_EQ(RegDeleteValueW(Get(), name.c_str()), ERROR_SUCCESS) << name;
}

std::optional<RawValue> CRawKey::GetValue(const std::wstring& name) const
{
    RawValue value;
    DWORD size = 128;
    LSTATUS status = ERROR_MORE_DATA;
    // When the buffer is too small, the call puts the needed size into size. The value may grow
    // again before the next call, hence a loop and not one retry.
    while (status == ERROR_MORE_DATA)
    {
        value.bytes.resize(size);
        status = RegQueryValueExW(Get(), name.c_str(), nullptr, &value.kind, value.bytes.data(), &size);
    }
    value.bytes.resize(size);
    return status == ERROR_SUCCESS ? std::optional(value) : std::nullopt;
}

std::optional<DWORD> CRawKey::GetDword(const std::wstring& name) const
{
    const auto value = GetValue(name);
    if (!value || value->kind != REG_DWORD || value->bytes.size() != sizeof(DWORD))
    {
        return std::nullopt;
    }
    DWORD number = 0;
    std::memcpy(&number, value->bytes.data(), sizeof(number));
    return number;
}

std::optional<float> CRawKey::GetFloat(const std::wstring& name) const
{
    const auto bits = GetDword(name);
    return bits ? std::optional(std::bit_cast<float>(*bits)) : std::nullopt;
}

std::optional<std::wstring> CRawKey::GetText(const std::wstring& name) const
{
    const auto value = GetValue(name);
    if (!value || value->kind != REG_SZ || value->bytes.empty())
    {
        return std::nullopt;
    }
    // The 6 bytes of "ab" and its terminator give (6 - 1) / 2 = 2 characters. Without the
    // terminator, 4 bytes give only "a", and the comparison below rejects it, as it does an odd
    // size. Empty bytes were turned away above, because the subtraction would wrap.
    std::wstring text(reinterpret_cast<const wchar_t*>(value->bytes.data()), (value->bytes.size() - 1) / 2);
    return BytesOf(text + L'\0') == value->bytes ? std::optional(text) : std::nullopt;
}

std::optional<GUID> CRawKey::GetGuid(const std::wstring& name) const
{
    const auto text = GetText(name);
    return text ? ParseGuid(*text) : std::nullopt;
}

std::optional<Bytes> CRawKey::GetBytes(const std::wstring& name) const
{
    const auto value = GetValue(name);
    return value && value->kind == REG_BINARY ? std::optional(value->bytes) : std::nullopt;
}

RawValues CRawKey::Values() const
{
    RawValues values;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[1024];
        // Set anew for each value, because the call overwrites it with the length of the name.
        DWORD length = ARRAYSIZE(name);
        if (RegEnumValueW(Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        {
            return values;
        }
        // A value deleted since it was enumerated is entered as an empty one of kind REG_NONE.
        values[name] = GetValue(name).value_or(RawValue());
    }
}

RawValues CRawKey::Snapshot() const
{
    RawValues snapshot = Values();
    for (const std::wstring& subKey : SubKeys())
    {
        // This entry makes a subkey without values or subkeys show up in a comparison.
        snapshot[subKey + L'\\'] = {};
        for (const auto& [path, value] : Open(subKey).Snapshot())
        {
            snapshot[subKey + L'\\' + path] = value;
        }
    }
    return snapshot;
}

} // namespace Testing
