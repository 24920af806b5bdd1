#pragma once

#include "persistence/engine/settings_io.h"

namespace AudioGraphSettings::Registry
{

class CSettingsIOFactory
{
public:
    // An engine that reads and writes straight through to the key, and reads defaults for what is not stored.
    // One that tracks uses the mutex given, or else opens that of the product.
    static std::unique_ptr<CSettingsIO> Create(const std::wstring& productId, HKEY key,
                                               EChangeTracking tracking = EChangeTracking::Off,
                                               std::shared_ptr<CMarksMutex> marksMutex = {});
};

} // namespace AudioGraphSettings::Registry
