#pragma once

#include "persistence/scopes/scope_settings.h"

namespace AudioGraphSettings::Registry
{

enum class EEqKind : std::int32_t
{
    Render = 0,
    Capture = 1,
    None = 2,
};

inline constexpr int kEqBandCount = 10;

// The setting that holds the gain of a band, lowest frequency first. kSet_NumSettings for any other band or kind.
constexpr EAudioGraphSetting GetEqBandSetting(int band, EEqKind kind)
{
    static_assert(kSet_EQ16kHzGainDB - kSet_EQ31HzGainDB == kEqBandCount - 1);
    static_assert(kSet_CaptureEQ16kHzGainDB - kSet_CaptureEQ31HzGainDB == kEqBandCount - 1);

    if (band < 0 || band >= kEqBandCount || (kind != EEqKind::Render && kind != EEqKind::Capture))
    {
        return kSet_NumSettings;
    }
    return static_cast<EAudioGraphSetting>((kind == EEqKind::Render ? kSet_EQ31HzGainDB : kSet_CaptureEQ31HzGainDB) +
                                           band);
}

// The key below the settings root that holds the presets of a kind.
constexpr const wchar_t* GetEqPresetsKeyName(EEqKind kind)
{
    return kind == EEqKind::Capture ? L"CaptureEqPresets" : L"EqPresets";
}

// One EQ preset: a key named after it, which holds the ten gains directly. Once it is open, any thread may call it.
class CEqPresetSettings final : public CScopeSettings
{
public:
    explicit CEqPresetSettings(std::wstring productId);

    // On failure the object is unchanged. The second form opens the preset below the open key of its kind.
    EErrorCode Open(const std::wstring& name, EEqKind kind);
    EErrorCode Open(HKEY presets, const std::wstring& name, EEqKind kind);
    void Close();

    const std::wstring& GetName() const { return m_Name; }

    // Unless all ten identifiers fit, none is written.
    EErrorCode GetSettingsList(std::span<EAudioGraphSetting> ids, std::size_t& count) override;
    EErrorCode GetSetting(std::size_t index, EAudioGraphSetting& id) override;
    EErrorCode IsSettingPresent(EAudioGraphSetting id, bool& present) override;

private:
    std::wstring m_Name;
    EEqKind m_Kind = EEqKind::None;
};

} // namespace AudioGraphSettings::Registry
