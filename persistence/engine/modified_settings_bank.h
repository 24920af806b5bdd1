#pragma once

#include "foundation/critical_section.h"
#include "persistence/engine/modified_settings.h"

namespace AudioGraphSettings
{

// The marks of modified settings in memory: one set for each device and class, all clear at first.
// Each copy in or out is atomic. A device or class that does not exist is kErr_OutOfBounds.
class CModifiedSettingsBank
{
public:
    static bool HasSet(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass);

    EErrorCode GetModified(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass, SettingSet& set);
    EErrorCode SetModified(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                           const SettingSet& set);

private:
    CCriticalSection m_Lock; // Guards the sets.
    SettingSet m_Sets[kSetD_NumDevices][kSetC_NumClasses];
};

} // namespace AudioGraphSettings
