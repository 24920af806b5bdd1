#include "automation/equalizer/eq_presets_enumerator.h"

#include "foundation/subkey_listing.h"
#include "persistence/engine/settings_root.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings
{

EErrorCode CEqPresetsEnumerator::Initialize(const std::wstring& productId, Registry::EEqKind kind)
{
    m_Kind = kind;
    m_Presets.clear();
    return Fill(productId);
}

EErrorCode CEqPresetsEnumerator::Fill(const std::wstring& productId)
{
    const wchar_t* keyName = Registry::GetEqPresetsKeyName(m_Kind);
    CRegistryKey presets;
    const EErrorCode opened = Registry::OpenSettingsSubKey(productId, keyName, presets);
    RETURN_IF_ERROR(opened == kErr_NotFound ? AllowExisting(Registry::CreateSettingsSubKey(productId, keyName, presets))
                                            : opened);

    // A walk by index that a peer's delete comes into skips a preset that stays.
    std::vector<std::wstring> names;
    RETURN_IF_ERROR(ListSubKeys(presets.Get(), names));
    for (const std::wstring& name : names)
    {
        auto preset = std::make_unique<Registry::CEqPresetSettings>(productId);
        if (preset->Open(presets.Get(), name, m_Kind) == kErr_None)
        {
            m_Presets.push_back(std::move(preset));
        }
    }
    return kErr_None;
}

EErrorCode CEqPresetsEnumerator::GetCount(LONG* count) const
{
    if (!count)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    *count = static_cast<LONG>(m_Presets.size());
    return kErr_None;
}

EErrorCode CEqPresetsEnumerator::GetName(LONG index, const wchar_t*& name) const
{
    if (!HasIndex(index))
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    name = m_Presets[index]->GetName().c_str();
    return kErr_None;
}

EErrorCode CEqPresetsEnumerator::Get(LONG index, Registry::CEqPresetSettings*& preset) const
{
    if (!HasIndex(index))
    {
        return REPORT_ERROR(kErr_OutOfBounds);
    }
    preset = m_Presets[index].get();
    return kErr_None;
}

} // namespace AudioGraphSettings
