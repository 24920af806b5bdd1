#include "persistence/engine/modified_settings_bank.h"

namespace AudioGraphSettings
{

bool CModifiedSettingsBank::HasSet(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass)
{
    return static_cast<std::uint32_t>(device) < kSetD_NumDevices &&
           static_cast<std::uint32_t>(settingClass) < kSetC_NumClasses;
}

EErrorCode CModifiedSettingsBank::GetModified(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                              SettingSet& set)
{
    if (!HasSet(device, settingClass))
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    const CScopedLock lock(m_Lock);
    set = m_Sets[device][settingClass];
    return kErr_None;
}

EErrorCode CModifiedSettingsBank::SetModified(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                              const SettingSet& set)
{
    if (!HasSet(device, settingClass))
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    const CScopedLock lock(m_Lock);
    m_Sets[device][settingClass] = set;
    return kErr_None;
}

} // namespace AudioGraphSettings
