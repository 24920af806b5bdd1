#pragma once

#include <CorvaneFXBSettingsControl.h>

// What the user says is plugged into an audio endpoint. It is kept in the endpoint's effects property store, which
// Windows lets us reach through its audio policy configuration object. The calling thread has initialised COM.
namespace AudioGraphSettings
{

// Never fails: whatever is missing or unusable reads as kFormFact_Others.
HRESULT ReadFormFactorOverride(const wchar_t* endpointId, EAudioGraphFormFactorOverride& formFactor);

// The number is stored unchecked, so that a newer client can name a newer form factor.
HRESULT WriteFormFactorOverride(const wchar_t* endpointId, EAudioGraphFormFactorOverride formFactor);

} // namespace AudioGraphSettings
