#pragma once

#include "foundation/error.h"

#include <CorvaneFXBSettingsControl.h>

#include <bitset>

namespace AudioGraphSettings
{

// Bit n stands for setting n.
using SettingSet = std::bitset<kSet_NumSettings>;

// The marks in a stream's key that tell its owner which settings to reload. Each set takes two REG_BINARY values:
// settings 0 to 287 in 36 bytes under its name, and the rest in 64 bytes under its name and "Extended".
namespace Registry
{

// The set in which the owner marks what it publishes. Only kSet_SourceAudioMask ever stands in it.
inline constexpr wchar_t kModifiedMonitor[] = L"ModifiedMonitor";

// The devices that have a set.
inline constexpr EAudioGraphSettingDevice kMarkedDevices[] = {kSetD_Capture, kSetD_Render, kSetD_RenderCommunication};

EErrorCode GetModifiedKeyName(EAudioGraphSettingDevice device, const wchar_t*& name);

// After a failed read the set holds what was read before it.
EErrorCode GetModifiedSettingsBitset(HKEY key, const wchar_t* name, SettingSet& set);
EErrorCode SetModifiedSettingsBitset(HKEY key, const wchar_t* name, const SettingSet& set);

} // namespace Registry
} // namespace AudioGraphSettings
