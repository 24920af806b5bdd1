/*
 * Opens one EQ preset and tells which settings it holds. The preset's own key serves as the store,
 * and the kind given to Open picks the block of ten consecutive setting identifiers, render or
 * capture, that the three listing methods compute from m_Kind without reading the registry.
 */
#include "persistence/scopes/eq_preset_settings.h"

#include "persistence/engine/settings_root.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{

CEqPresetSettings::CEqPresetSettings(std::wstring productId)
    : CScopeSettings("AudioGraphSettings::Registry::CEqPresetSettings", std::move(productId))
{
}

EErrorCode CEqPresetSettings::Open(const std::wstring& name, EEqKind kind)
{
    // What the other form refuses, it refuses before any key is opened.
    CRegistryKey presets;
    // For a refused kind or name presets stays null, and the call below reports the error before
    // it would use the key.
    if (GetEqBandSetting(0, kind) != kSet_NumSettings && IsKeyName(name))
    {
        RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), GetEqPresetsKeyName(kind), presets));
    }
    return Open(presets.Get(), name, kind);
}

EErrorCode CEqPresetSettings::Open(HKEY presets, const std::wstring& name, EEqKind kind)
{
    // Band 0 is valid for both real kinds, so kSet_NumSettings here can only mean a bad kind, such
    // as None.
    if (GetEqBandSetting(0, kind) == kSet_NumSettings)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    RETURN_IF_ERROR(CheckKeyName(name));
    CRegistryKey preset;
    RETURN_IF_ERROR(OpenSubKey(presets, name.c_str(), preset));

    m_Store.Open(GetProductId(), std::move(preset));
    m_Name = name;
    m_Kind = kind;
    return kErr_None;
}

void CEqPresetSettings::Close()
{
    m_Store.Close();
    m_Name.clear();
}

EErrorCode CEqPresetSettings::GetSettingsList(std::span<EAudioGraphSetting> ids, std::size_t& count)
{
    // Set before the size check, so a caller whose span is too small still learns that it needs
    // ten.
    count = kEqBandCount;
    if (ids.size() < count)
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    for (int band = 0; band < kEqBandCount; ++band)
    {
        ids[band] = GetEqBandSetting(band, m_Kind);
    }
    return kErr_None;
}

EErrorCode CEqPresetSettings::GetSetting(std::size_t index, EAudioGraphSetting& id)
{
    id = kSet_NumSettings;
    if (index >= kEqBandCount)
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    id = GetEqBandSetting(static_cast<int>(index), m_Kind);
    return kErr_None;
}

EErrorCode CEqPresetSettings::IsSettingPresent(EAudioGraphSetting id, bool& present)
{
    // The block has no gaps, so its first and last identifiers bound it. Before the first Open
    // both bounds are kSet_NumSettings, and no identifier below that is present.
    present = IsSetting(id) && id >= GetEqBandSetting(0, m_Kind) && id <= GetEqBandSetting(kEqBandCount - 1, m_Kind);
    return kErr_None;
}

} // namespace AudioGraphSettings::Registry
