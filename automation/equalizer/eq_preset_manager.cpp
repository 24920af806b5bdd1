#include "automation/equalizer/eq_preset_manager.h"

#include "automation/objects/store.h"
#include "foundation/registry_delete.h"
#include "foundation/scope_exit.h"
#include "foundation/subkey_listing.h"
#include "foundation/text.h"
#include "persistence/engine/settings_root.h"

using namespace Win32Helper::RegistryHelper;
using AudioGraphSettings::Registry::EEqKind;

namespace AudioGraphSettings
{
namespace
{

auto Named(std::wstring_view name)
{
    return [name](const auto& preset) { return Common::EqualsIgnoringAsciiCase(preset->GetName(), name); };
}

EErrorCode Flatten(HKEY preset)
{
    EErrorCode firstFailure = kErr_None;
    for (int band = 0; band < Registry::kEqBandCount; ++band)
    {
        const SettingTraits& gain = SettingTraitsTable[Registry::GetEqBandSetting(band, EEqKind::Render)];
        Common::Error::KeepFirst(firstFailure, SetFloatValue(preset, gain.storageName, 0));
    }
    return firstFailure;
}

} // namespace

EErrorCode CEqPresetManager::Initialize(const std::wstring& productId, std::unique_ptr<CEqPresetManager>& manager)
{
    auto made = std::make_unique<CEqPresetManager>(productId);
    RETURN_IF_ERROR(
        Registry::OpenSettingsSubKey(productId, Registry::GetEqPresetsKeyName(EEqKind::Render), made->m_Key));
    RETURN_IF_ERROR(made->FillEqPresetMap());
    manager = std::move(made);
    return kErr_None;
}

EErrorCode CEqPresetManager::FillEqPresetMap()
{
    std::vector<std::wstring> names;
    RETURN_IF_ERROR(ListSubKeys(m_Key.Get(), names));
    for (const std::wstring& name : names)
    {
        std::ignore = LoadPreset(name);
    }
    return kErr_None;
}

EErrorCode CEqPresetManager::LoadPreset(const std::wstring& name)
{
    auto preset = std::make_shared<Registry::CEqPresetSettings>(m_ProductId);
    RETURN_IF_ERROR(preset->Open(m_Key.Get(), name, EEqKind::Render));

    const CScopedLock lock(m_Lock);
    std::erase_if(m_Presets, Named(name)); // One whose key somebody has deleted.
    m_Presets.push_back(std::move(preset));
    return kErr_None;
}

EErrorCode CEqPresetManager::AddEqPreset(const std::wstring& name)
{
    RETURN_IF_ERROR(CheckKeyName(name));
    CRegistryKey key;
    const EErrorCode created = CreateSubKey(m_Key.Get(), name.c_str(), REG_OPTION_NON_VOLATILE, key);
    if (created == kErr_AlreadyExists)
    {
        return Flatten(key.Get());
    }
    RETURN_IF_ERROR(created);

    CScopeExit deleteKey([&] { DeleteOpenKey(key.Get()); });
    RETURN_IF_ERROR(Flatten(key.Get()));
    RETURN_IF_ERROR(LoadPreset(name));
    deleteKey.Dismiss();
    return kErr_None;
}

EErrorCode CEqPresetManager::OpenEqPresetStore(std::wstring_view name, ICVStore** store)
{
    const CScopedLock lock(m_Lock);
    const auto preset = std::ranges::find_if(m_Presets, Named(name));
    if (preset == m_Presets.end())
    {
        return REPORT_ERROR(kErr_NotFound);
    }
    *store = CCVStore::Create({.values = *preset});
    return kErr_None;
}

} // namespace AudioGraphSettings
