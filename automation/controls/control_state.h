#pragma once

#include "automation/applications/application_manager.h"
#include "automation/equalizer/eq_preset_manager.h"
#include "automation/equalizer/eq_settings_wrapper.h"
#include "automation/profiles/profile_manager.h"
#include "persistence/scopes/global_settings.h"

namespace AudioGraphSettings
{

// All that one initialisation of a control loads. No member changes once it is open. A call holds it for its length;
// when the last lets go, the weak references of the objects that clients still hold expire.
struct ControlState
{
    // After a failure it is only destroyed.
    Com::Result Open(const std::wstring& productId);

    // A new store over the global settings.
    HRESULT OpenStore(ICVStore** store) const;

    std::shared_ptr<ChangeRoute> route = std::make_shared<ChangeRoute>();
    std::shared_ptr<CProfileManager> profiles;
    std::unique_ptr<CEqPresetManager> eqPresets;
    std::shared_ptr<CApplicationManager> applications;
    std::shared_ptr<Registry::CGlobalSettings> globalSettings; // Shared with its stores.
    CEqPresetsEnumerator capturePresets;
    CEqSettingsWrapper captureEqualizer;
};

} // namespace AudioGraphSettings
