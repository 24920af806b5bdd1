#pragma once

#include "foundation/error.h"

#include <CorvaneFXBSettingsControl.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace AudioGraphSettings
{

// One value of any type of setting. The setting's type says which member of the payload holds it.
struct SettingValue
{
    union Payload {
        const void* elements = nullptr; // A terminated text, or the first element of an array.
        bool boolean;
        std::int32_t longInt;
        float real;
    };

    // The payload of a scalar: bool, std::int32_t or float.
    template <class Value>
    Value As() const
    {
        Value value;
        std::memcpy(&value, &payload, sizeof(value));
        return value;
    }

    Payload payload = {};
    std::uint64_t count = 0; // The elements of an array, or the length of a text.
};

// The fixed description of one setting. The minimum and the maximum only inform clients: nothing enforces them.
struct SettingTraits
{
    EAudioGraphSetting id;
    EAudioGraphSettingDevice device;
    EAudioGraphSettingClass settingClass;
    EAudioGraphSettingSource source; // The scope whose store holds the setting.
    EAudioGraphSettingType type;
    SettingValue defaultValue;
    SettingValue minimum;
    SettingValue maximum;
    const wchar_t* name;
    const wchar_t* storageName; // Of the registry value, and of the element in an exchange file.
    bool state;                 // False: left out of the lists, the cache and the marks of modified settings.
};

// Row n describes setting n.
extern const std::array<SettingTraits, kSet_NumSettings> SettingTraitsTable;

constexpr bool IsSetting(EAudioGraphSetting id)
{
    return static_cast<std::uint32_t>(id) < kSet_NumSettings;
}

// The table, for identifiers that come from outside. For one that is no setting a reader answers
// kErr_InvalidParameter and leaves its out argument alone. Texts and arrays that it hands out are constants.
namespace SettingsTraitsProvider
{

EErrorCode ReadSettingDevice(EAudioGraphSetting id, EAudioGraphSettingDevice& device);
EErrorCode ReadSettingClass(EAudioGraphSetting id, EAudioGraphSettingClass& settingClass);
EErrorCode ReadSettingSource(EAudioGraphSetting id, EAudioGraphSettingSource& source);
EErrorCode ReadSettingType(EAudioGraphSetting id, EAudioGraphSettingType& type);
EErrorCode ReadDefaultSetting(EAudioGraphSetting id, SettingValue& value);
EErrorCode ReadMinSetting(EAudioGraphSetting id, SettingValue& value);
EErrorCode ReadMaxSetting(EAudioGraphSetting id, SettingValue& value);
EErrorCode ReadSettingName(EAudioGraphSetting id, const wchar_t*& name);
EErrorCode ReadSettingStorageName(EAudioGraphSetting id, const wchar_t*& name);
EErrorCode ReadSettingState(EAudioGraphSetting id, bool& state);

} // namespace SettingsTraitsProvider
} // namespace AudioGraphSettings
