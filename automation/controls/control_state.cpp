/*
 * Loads the settings of one product and makes stores over its global ones. Open builds the parts
 * in the order in which they need each other: the route gets its dispatcher and streams, the
 * managers are then handed the route, and the capture equalizer comes last. The first failure ends
 * it and leaves the later members unset.
 */
#include "automation/controls/control_state.h"

#include "automation/objects/store.h"
#include "persistence/engine/settings_root.h"

namespace AudioGraphSettings
{

Com::Result ControlState::Open(const std::wstring& productId)
{
    CRegistryKey clients;
    RETURN_IF_ERROR(Registry::OpenSettingsSubKey(productId, Registry::kNotificationClientsKey, clients));
    route->dispatcher = std::make_shared<Registry::CNotificationDispatcher>(std::move(clients));

    // The profiles come before the EQ presets: loading one makes the presets' key if it is missing.
    RETURN_IF_ERROR(CStreamManager::Initialize(productId, route->streams));
    RETURN_IF_ERROR(CProfileManager::Initialize(productId, route, profiles));
    RETURN_IF_ERROR(CEqPresetManager::Initialize(productId, eqPresets));
    RETURN_IF_ERROR(CApplicationManager::Initialize(productId, route, profiles, applications));

    globalSettings = std::make_shared<Registry::CGlobalSettings>(productId);
    RETURN_IF_ERROR(globalSettings->Open());

    RETURN_IF_ERROR(capturePresets.Initialize(productId, Registry::EEqKind::Capture));
    ComPtr<ICVStore> store;
    // OpenStore dereferences globalSettings, so this has to come after it is made and opened.
    RETURN_IF_FAILED(OpenStore(store.GetAddressOf()));
    captureEqualizer.Initialize(capturePresets, store.Get());
    return S_OK;
}

HRESULT ControlState::OpenStore(ICVStore** store) const
{
    StoreContext context = {.values = globalSettings, .defaults = ShareResetSettings(globalSettings), .route = route};
    if (globalSettings->CanBeReset(context.canBeReset) != kErr_None)
    {
        // The error code itself is not passed on: the caller sees this one result whatever the
        // cause.
        return E_UNEXPECTED;
    }
    return Com::Answer(store, CCVStore::Create(std::move(context)));
}

} // namespace AudioGraphSettings
