#pragma once

#include "persistence/engine/settings_io.h"

namespace AudioGraphSettings::Registry
{

class CSettingsIOFactory
{
public:
    // An engine that reads and writes straight through to the key, and reads defaults for what is not stored.
    // The engines of one stream, in all processes, pass the same CMarksMutex::GetName.
    static std::unique_ptr<CSettingsIO> Create(const std::wstring& productId, HKEY key,
                                               EChangeTracking tracking = EChangeTracking::Off,
                                               const std::wstring& marksMutexName = {});
};

} // namespace AudioGraphSettings::Registry
