#pragma once

#include "foundation/settings_traits.h"

#include <vector>

namespace Testing
{

// What a store of the source holds, in order: the enabled settings of that source. Read from the table, so that a new
// row there changes what the tests of the scopes expect, and only the table's own test pins the counts.
inline std::vector<EAudioGraphSetting> EnabledSettingsOf(EAudioGraphSettingSource source)
{
    std::vector<EAudioGraphSetting> settings;
    for (const AudioGraphSettings::SettingTraits& traits : AudioGraphSettings::SettingTraitsTable)
    {
        if (traits.source == source && traits.state)
        {
            settings.push_back(traits.id);
        }
    }
    return settings;
}

} // namespace Testing
