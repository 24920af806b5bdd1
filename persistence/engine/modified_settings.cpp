#include "persistence/engine/modified_settings.h"

#include "foundation/registry_helper.h"
#include "foundation/text_buffer.h"

#include <array>

namespace
{

constexpr std::size_t kMainBits = 288;
constexpr std::size_t kExtendedBits = 512;

} // namespace

namespace Win32Helper::RegistryHelper
{

// Adds the value's Bits bits to the set, the first as setting first. Bits beyond the set are ignored.
template <std::size_t Bits>
static EErrorCode GetBitsetValue(HKEY key, const wchar_t* name, std::size_t first, AudioGraphSettings::SettingSet& set)
{
    std::array<BYTE, Bits / 8> bytes = {};
    DWORD kind = REG_BINARY;
    DWORD size = sizeof(bytes);
    if (const LSTATUS status = RegQueryValueExW(key, name, nullptr, &kind, bytes.data(), &size);
        status != ERROR_SUCCESS)
    {
        const EErrorCode code = status == ERROR_FILE_NOT_FOUND ? kErr_NotFound
                                : status == ERROR_MORE_DATA    ? kErr_OutOfBounds
                                : status == ERROR_KEY_DELETED  ? kErr_Unavailable
                                                               : kErr_CannotRead;
        return REPORT_ERROR(code, L"RegQueryValueEx returned 0x%X", status);
    }
    if (kind != REG_BINARY)
    {
        return REPORT_ERROR(kErr_InvalidParameter, L"Reg key type differs from REG_BINARY");
    }

    for (std::size_t bit = 0; bit < std::min(Bits, set.size() - first); ++bit)
    {
        set[first + bit] = (bytes[bit / 8] >> bit % 8 & 1) != 0;
    }
    return kErr_None;
}

template <std::size_t Bits>
static EErrorCode SetBitsetValue(HKEY key, const wchar_t* name, std::size_t first,
                                 const AudioGraphSettings::SettingSet& set)
{
    std::array<BYTE, Bits / 8> bytes = {};
    for (std::size_t bit = 0; bit < std::min(Bits, set.size() - first); ++bit)
    {
        bytes[bit / 8] |= static_cast<BYTE>(set[first + bit] << bit % 8);
    }

    const LSTATUS status = RegSetValueExW(key, name, 0, REG_BINARY, bytes.data(), sizeof(bytes));
    return status == ERROR_SUCCESS ? kErr_None
                                   : REPORT_ERROR(WriteFailureCode(status), L"RegSetValueEx returned 0x%X", status);
}

} // namespace Win32Helper::RegistryHelper

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{

using ValueName = Common::CTextBuffer<wchar_t, MAX_PATH>;

static EErrorCode GetExtendedModifiedKeyName(const wchar_t* name, ValueName& extendedName)
{
    return extendedName.Format(L"%sExtended", name) ? kErr_None : REPORT_ERROR(kErr_InvalidOperation);
}

EErrorCode GetModifiedKeyName(EAudioGraphSettingDevice device, const wchar_t*& name)
{
    static constexpr const wchar_t* kNames[] = {L"ModifiedRender", L"ModifiedRenderCommunication", L"ModifiedCapture"};
    if (static_cast<std::uint32_t>(device) >= std::size(kNames))
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    name = kNames[device];
    return kErr_None;
}

EErrorCode GetModifiedSettingsBitset(HKEY key, const wchar_t* name, SettingSet& set)
{
    if (!key || !name)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    set.reset();
    RETURN_IF_ERROR(GetBitsetValue<kMainBits>(key, name, 0, set));
    ValueName extendedName;
    RETURN_IF_ERROR(GetExtendedModifiedKeyName(name, extendedName));
    return GetBitsetValue<kExtendedBits>(key, extendedName.Get(), kMainBits, set);
}

EErrorCode SetModifiedSettingsBitset(HKEY key, const wchar_t* name, const SettingSet& set)
{
    if (!key || !name)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    RETURN_IF_ERROR(SetBitsetValue<kMainBits>(key, name, 0, set));
    ValueName extendedName;
    RETURN_IF_ERROR(GetExtendedModifiedKeyName(name, extendedName));
    return SetBitsetValue<kExtendedBits>(key, extendedName.Get(), kMainBits, set);
}

} // namespace AudioGraphSettings::Registry
