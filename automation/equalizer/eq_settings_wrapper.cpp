#include "automation/equalizer/eq_settings_wrapper.h"

#include <cmath>

using AudioGraphSettings::Registry::CEqPresetSettings;
using AudioGraphSettings::Registry::kEqBandCount;

namespace AudioGraphSettings
{
namespace
{

constexpr float kToleranceDb = 0.01F;

// Null if there is none.
template <class Predicate>
CEqPresetSettings* FindPreset(const CEqPresetsEnumerator& presets, Predicate&& isWanted)
{
    LONG count = 0;
    std::ignore = presets.GetCount(&count);
    for (LONG index = 0; index < count; ++index)
    {
        if (CEqPresetSettings* preset = nullptr; presets.Get(index, preset) == kErr_None && isWanted(*preset))
        {
            return preset;
        }
    }
    return nullptr;
}

} // namespace

void CEqSettingsWrapper::Initialize(const CEqPresetsEnumerator& presets, ICVStore* store)
{
    m_Presets = &presets;
    m_Store = store;
}

EErrorCode CEqSettingsWrapper::SetCurrentEqPreset(std::wstring_view name) const
{
    CEqPresetSettings* preset =
        FindPreset(*m_Presets, [&](const CEqPresetSettings& candidate) { return candidate.GetName() == name; });
    if (!preset)
    {
        return REPORT_ERROR(kErr_NotFound);
    }

    EErrorCode lastFailure = kErr_None;
    for (int band = 0; band < kEqBandCount; ++band)
    {
        float gain = 0;
        ComPtr<ICVSetting> setting;
        if (const EErrorCode code = preset->ReadSetting(GetBandSetting(band), gain); code != kErr_None)
        {
            lastFailure = code;
        }
        else if (FAILED(m_Store->OpenSetting(GetBandSetting(band), setting.GetAddressOf())))
        {
            lastFailure = REPORT_ERROR(kErr_CannotOpen);
        }
        else if (FAILED(setting->SetFloatSetting(gain)))
        {
            lastFailure = REPORT_ERROR(kErr_CannotWrite);
        }
    }
    return lastFailure;
}

EErrorCode CEqSettingsWrapper::GetCurrentEqPreset(const wchar_t*& name) const
{
    Gains gains = {};
    for (int band = 0; band < kEqBandCount; ++band)
    {
        ComPtr<ICVSetting> setting;
        if (FAILED(m_Store->OpenSetting(GetBandSetting(band), setting.GetAddressOf())))
        {
            return REPORT_ERROR(kErr_CannotOpen);
        }
        if (FAILED(setting->GetFloatSetting(&gains[band])))
        {
            return REPORT_ERROR(kErr_CannotRead);
        }
    }

    const CEqPresetSettings* preset =
        FindPreset(*m_Presets, [&](CEqPresetSettings& candidate) { return Matches(candidate, gains); });
    name = preset ? preset->GetName().c_str() : nullptr;
    return kErr_None;
}

// Reads every band, so that the log shows each one that is damaged.
bool CEqSettingsWrapper::Matches(CEqPresetSettings& preset, const Gains& gains) const
{
    bool matches = true;
    for (int band = 0; band < kEqBandCount; ++band)
    {
        float gain = 0;
        const bool read = preset.ReadSetting(GetBandSetting(band), gain) == kErr_None;
        matches = matches && read && std::abs(gains[band] - gain) < kToleranceDb;
    }
    return matches;
}

} // namespace AudioGraphSettings
