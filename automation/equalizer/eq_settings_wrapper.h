#pragma once

#include "automation/com/com_object.h"
#include "automation/equalizer/eq_presets_enumerator.h"

namespace AudioGraphSettings
{

// Applies the presets of a list to a store, and recognises which of them the store holds. It goes through the store as
// a client would, so each band is copied to the streams and announced. Once initialised, any thread may call it.
class CEqSettingsWrapper
{
public:
    // The list must outlive the wrapper. Its kind says which ten settings of the store are meant.
    void Initialize(const CEqPresetsEnumerator& presets, ICVStore* store);

    // The name must match exactly. A band that fails is left alone, the others are written, and the last failure is
    // the answer.
    EErrorCode SetCurrentEqPreset(std::wstring_view name) const;

    // The first preset whose gains are all within 0.01 dB of the store's, or null. The name is the list's.
    EErrorCode GetCurrentEqPreset(const wchar_t*& name) const;

private:
    using Gains = std::array<float, Registry::kEqBandCount>;

    bool Matches(Registry::CEqPresetSettings& preset, const Gains& gains) const;
    EAudioGraphSetting GetBandSetting(int band) const { return Registry::GetEqBandSetting(band, m_Presets->GetKind()); }

    const CEqPresetsEnumerator* m_Presets = nullptr;
    ComPtr<ICVStore> m_Store;
};

} // namespace AudioGraphSettings
