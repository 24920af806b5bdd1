#include "persistence/engine/settings_io_factory.h"

#include "persistence/engine/cached_settings_repository.h"
#include "persistence/engine/registry_settings_repository.h"

namespace AudioGraphSettings::Registry
{

std::unique_ptr<CSettingsIO> CSettingsIOFactory::Create(const std::wstring& productId, HKEY key,
                                                        EChangeTracking tracking,
                                                        std::shared_ptr<CMarksMutex> marksMutex)
{
    auto repository = std::make_unique<CCachedSettingsRepository>(std::make_unique<CRegistrySettingsRepository>(key),
                                                                  /*bypass=*/true);
    return std::make_unique<CSettingsIO>(productId, key, std::move(repository), tracking, std::move(marksMutex));
}

} // namespace AudioGraphSettings::Registry
