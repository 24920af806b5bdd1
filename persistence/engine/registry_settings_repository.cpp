#include "persistence/engine/registry_settings_repository.h"

#include "foundation/log.h"
#include "foundation/registry_helper.h"

using namespace Win32Helper::RegistryHelper;
using AudioGraphSettings::SettingsTraitsProvider::ReadSettingStorageName;

namespace AudioGraphSettings
{
namespace
{

constexpr char kReadSetting[] = "AudioGraphSettings::CRegistrySettingsRepository::ReadSetting";

// A longer text, counted with its terminator, is logged and then stored all the same.
constexpr std::size_t kLongText = 9492;

} // namespace

std::wstring CRegistrySettingsRepository::GetCountName(const wchar_t* storageName)
{
    return std::wstring(storageName) + L"Count";
}

EErrorCode CRegistrySettingsRepository::WriteNumber(EAudioGraphSetting id, DWORD number)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(ReadSettingStorageName(id, name));
    return SetDwValue(m_Key, name, number);
}

EErrorCode CRegistrySettingsRepository::Write(EAudioGraphSetting id, std::wstring_view text)
{
    const std::wstring terminated(text);
    const std::span units(terminated.c_str(), terminated.size() + 1);
    return WriteCounted(id, units.size(), std::as_bytes(units), kLongText);
}

EErrorCode CRegistrySettingsRepository::WriteCounted(EAudioGraphSetting id, std::size_t count,
                                                     std::span<const std::byte> data, std::size_t logAbove)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(ReadSettingStorageName(id, name));
    const std::wstring countName = GetCountName(name);

    DWORD oldCount = 0;
    DWORD size = sizeof(oldCount);
    const LSTATUS before = RegGetValueW(m_Key, nullptr, countName.c_str(), RRF_RT_REG_DWORD, nullptr, &oldCount, &size);

    RETURN_IF_ERROR(SetDwValue(m_Key, countName.c_str(), static_cast<DWORD>(count)));
    if (count > logAbove)
    {
        Common::Log::Debug(L"Error ByteArray to big for registry : %u", static_cast<unsigned>(count));
    }
    const EErrorCode code = SetBinaryValue(m_Key, name, data);

    // The new count must not stay beside the old data.
    if (code != kErr_None && before == ERROR_SUCCESS)
    {
        std::ignore = SetDwValue(m_Key, countName.c_str(), oldCount);
    }
    else if (code != kErr_None && before == ERROR_FILE_NOT_FOUND)
    {
        RegDeleteValueW(m_Key, countName.c_str());
    }
    return code;
}

EErrorCode CRegistrySettingsRepository::ReadNumber(EAudioGraphSetting id, DWORD& number)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(ReadSettingStorageName(id, name));
    return QueryNumber(kReadSetting, name, number);
}

// Any local user can write a count. Neither reader asks for, or hands out, more than the data holds. Data longer
// than its count allows cannot be read at all: no buffer would take it, and asking for a larger one would never end.

EErrorCode CRegistrySettingsRepository::Read(EAudioGraphSetting id, ArrayBuffer<wchar_t>& text)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(ReadSettingStorageName(id, name));
    CountedValue value = {name, GetCountName(name), 0, sizeof(wchar_t)};
    RETURN_IF_ERROR(QueryNumber(kReadSetting, value.countName.c_str(), value.count));

    std::size_t length = value.count > 0 ? value.count - 1 : 0;
    DWORD size = 0;
    if (length > text.count || !text.elements)
    {
        RETURN_IF_ERROR(QueryCounted(kReadSetting, value, {}, size, text.count));
        length = std::min(length, size / sizeof(wchar_t));
    }
    if (length > text.count || !text.elements)
    {
        text.count = length;
        return Common::Error::Report(kReadSetting, kErr_OutOfBounds);
    }

    const std::span buffer(text.elements, text.count + 1);
    RETURN_IF_ERROR(QueryCounted(kReadSetting, value, std::as_writable_bytes(buffer), size, text.count));
    const std::wstring_view stored(text.elements, size / sizeof(wchar_t));
    length = std::min(length, stored.size() - (stored.ends_with(L'\0') ? 1 : 0));
    text.elements[length] = L'\0';
    text.count = length;
    return kErr_None;
}

EErrorCode CRegistrySettingsRepository::ReadArraySetting(EAudioGraphSetting id, void* elements, std::size_t elementSize,
                                                         std::size_t& count)
{
    const wchar_t* name = nullptr;
    RETURN_IF_ERROR(ReadSettingStorageName(id, name));
    CountedValue value = {name, GetCountName(name), 0, elementSize};
    RETURN_IF_ERROR(QueryNumber(THIS_FUNCTION, value.countName.c_str(), value.count));

    // A last element that the data cuts short is not handed out, but the buffer must take its bytes.
    std::size_t needed = value.count;
    DWORD size = 0;
    if (needed > count)
    {
        RETURN_IF_ERROR(QueryCounted(THIS_FUNCTION, value, {}, size, count));
        needed = value.ElementsIn(size);
    }
    if (needed > count)
    {
        count = needed;
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    if (!elements)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }

    const std::span buffer(static_cast<std::byte*>(elements), needed * elementSize);
    RETURN_IF_ERROR(QueryCounted(THIS_FUNCTION, value, buffer, size, count));
    count = size / elementSize;
    return kErr_None;
}

EErrorCode CRegistrySettingsRepository::QueryNumber(const char* reader, const wchar_t* name, DWORD& number)
{
    std::optional<DWORD> stored;
    const EErrorCode code = TryGetDwValue(m_Key, name, stored);
    return Require(reader, code, stored, number);
}

EErrorCode CRegistrySettingsRepository::QueryData(const char* reader, const wchar_t* name, std::span<std::byte> buffer,
                                                  DWORD& size)
{
    std::optional<DWORD> stored;
    const EErrorCode code = TryGetBinaryValue(m_Key, name, buffer, stored);
    return Require(reader, code, stored, size);
}

EErrorCode CRegistrySettingsRepository::QueryCounted(const char* reader, const CountedValue& value,
                                                     std::span<std::byte> buffer, DWORD& size, std::size_t& count)
{
    // The helper would record data longer than the count allows as a buffer too small, which no buffer is for it.
    DWORD kind = REG_BINARY;
    DWORD stored = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    const LSTATUS status =
        RegQueryValueExW(m_Key, value.name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer.data()), &stored);
    const bool isBinary = kind == REG_BINARY && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA);
    if (isBinary && stored > std::size_t{value.count} * value.elementSize)
    {
        return LookAgain(reader, value, stored, count);
    }
    if (isBinary && status == ERROR_SUCCESS)
    {
        size = stored;
        return kErr_None;
    }
    // Any other answer is the helper's to give and to record. Data that has grown since the reader learnt its size
    // asks for room for what it holds now.
    const EErrorCode code = QueryData(reader, value.name, buffer, size);
    if (code == kErr_OutOfBounds && isBinary)
    {
        count = value.ElementsIn(stored);
    }
    return code;
}

EErrorCode CRegistrySettingsRepository::LookAgain(const char* reader, const CountedValue& value, DWORD size,
                                                  std::size_t& count)
{
    DWORD countNow = 0;
    RETURN_IF_ERROR(QueryNumber(reader, value.countName.c_str(), countNow));
    DWORD sizeNow = 0;
    RETURN_IF_ERROR(QueryData(reader, value.name, {}, sizeNow));
    if (countNow == value.count && sizeNow == size)
    {
        return Common::Error::Report(reader, kErr_CannotRead);
    }

    // Room for the data of either value, so that the next read can take whichever it finds.
    count = value.ElementsIn(std::max(size, sizeNow));
    return Common::Error::Report(reader, kErr_OutOfBounds);
}

EErrorCode CRegistrySettingsRepository::Require(const char* reader, EErrorCode code, const std::optional<DWORD>& stored,
                                                DWORD& out)
{
    if (code == kErr_Unavailable)
    {
        m_KeyDeleted = true;
    }
    RETURN_IF_ERROR(code);
    if (!stored)
    {
        return Common::Error::Report(reader, kErr_Unavailable);
    }
    out = *stored;
    return kErr_None;
}

} // namespace AudioGraphSettings
