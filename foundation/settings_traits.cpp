/*
 * Looks up single properties of an audio graph setting in SettingTraitsTable. Each public function
 * picks one member of SettingTraits and passes it to ReadField, which checks the id and copies the
 * member out. The table is only read.
 */
#include "foundation/settings_traits.h"

namespace AudioGraphSettings::SettingsTraitsProvider
{
namespace
{

// Field is deduced from both the member and the output, so a pair of different types does not
// compile. The reader is the public function's name, under which a bad id is recorded.
template <class Field>
EErrorCode ReadField(const char* reader, EAudioGraphSetting id, Field SettingTraits::*field, Field& out)
{
    // Must come before the lookup, since the id is used directly as an index. A refused id leaves
    // the output unchanged.
    if (!IsSetting(id))
    {
        return Common::Error::Report(reader, kErr_InvalidParameter);
    }
    out = SettingTraitsTable[id].*field;
    return kErr_None;
}

} // namespace

EErrorCode ReadSettingDevice(EAudioGraphSetting id, EAudioGraphSettingDevice& device)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::device, device);
}

EErrorCode ReadSettingClass(EAudioGraphSetting id, EAudioGraphSettingClass& settingClass)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::settingClass, settingClass);
}

EErrorCode ReadSettingSource(EAudioGraphSetting id, EAudioGraphSettingSource& source)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::source, source);
}

EErrorCode ReadSettingType(EAudioGraphSetting id, EAudioGraphSettingType& type)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::type, type);
}

EErrorCode ReadDefaultSetting(EAudioGraphSetting id, SettingValue& value)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::defaultValue, value);
}

EErrorCode ReadMinSetting(EAudioGraphSetting id, SettingValue& value)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::minimum, value);
}

EErrorCode ReadMaxSetting(EAudioGraphSetting id, SettingValue& value)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::maximum, value);
}

EErrorCode ReadSettingName(EAudioGraphSetting id, const wchar_t*& name)
{
    // Copies the pointer and not the text, so the caller must not free it.
    return ReadField(THIS_FUNCTION, id, &SettingTraits::name, name);
}

EErrorCode ReadSettingStorageName(EAudioGraphSetting id, const wchar_t*& name)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::storageName, name);
}

EErrorCode ReadSettingState(EAudioGraphSetting id, bool& state)
{
    return ReadField(THIS_FUNCTION, id, &SettingTraits::state, state);
}

} // namespace AudioGraphSettings::SettingsTraitsProvider
