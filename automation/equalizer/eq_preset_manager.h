#pragma once

#include "foundation/critical_section.h"
#include "persistence/scopes/eq_preset_settings.h"

#include <memory>
#include <vector>

namespace AudioGraphSettings
{

// The render EQ presets that one control can edit: those that existed at its start, and those that it has added.
// Any thread may call it.
class CEqPresetManager
{
public:
    // A preset that cannot be opened is left out.
    static EErrorCode Initialize(const std::wstring& productId, std::unique_ptr<CEqPresetManager>& manager);

    explicit CEqPresetManager(std::wstring productId) : m_ProductId(std::move(productId)) {}

    // Makes a flat preset, or flattens the one of that name. A failure leaves no new preset behind.
    EErrorCode AddEqPreset(const std::wstring& name);

    // What is written through the store goes to no stream, and is not announced.
    EErrorCode OpenEqPresetStore(std::wstring_view name, ICVStore** store);

private:
    EErrorCode FillEqPresetMap();
    EErrorCode LoadPreset(const std::wstring& name);

    const std::wstring m_ProductId;
    CRegistryKey m_Key;
    CCriticalSection m_Lock;                                             // Guards the presets.
    std::vector<std::shared_ptr<Registry::CEqPresetSettings>> m_Presets; // Shared with their stores.
};

} // namespace AudioGraphSettings
