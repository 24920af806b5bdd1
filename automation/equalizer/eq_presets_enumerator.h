#pragma once

#include "persistence/scopes/eq_preset_settings.h"

#include <memory>
#include <vector>

namespace AudioGraphSettings
{

// The EQ presets of one kind, numbered in the registry's order. It is filled once and never again, so that the
// numbers hold; from then on any thread may read it.
class CEqPresetsEnumerator
{
public:
    // Makes the key of the presets if it is missing. A preset that cannot be opened is left out.
    EErrorCode Initialize(const std::wstring& productId, Registry::EEqKind kind);

    Registry::EEqKind GetKind() const { return m_Kind; }

    // What these hand out lasts as long as the list.
    EErrorCode GetCount(LONG* count) const;
    EErrorCode GetName(LONG index, const wchar_t*& name) const;
    EErrorCode Get(LONG index, Registry::CEqPresetSettings*& preset) const;

private:
    EErrorCode Fill(const std::wstring& productId);
    bool HasIndex(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < m_Presets.size(); }

    Registry::EEqKind m_Kind = Registry::EEqKind::None;
    std::vector<std::unique_ptr<Registry::CEqPresetSettings>> m_Presets;
};

} // namespace AudioGraphSettings
