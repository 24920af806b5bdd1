#pragma once

#include "persistence/engine/setting_values.h"

namespace AudioGraphSettings
{

// Where an engine keeps its values. The read of a value that is not stored answers kErr_Unavailable.
class ASettingsRepository : public ASettingValues
{
public:
    // Refreshes whatever copy of the setting the repository holds.
    virtual EErrorCode ReloadSetting(EAudioGraphSetting id) = 0;

    // Whether a read has found the whole store deleted, which is kErr_Unavailable too, and final.
    virtual bool IsGone() const = 0;
};

} // namespace AudioGraphSettings
