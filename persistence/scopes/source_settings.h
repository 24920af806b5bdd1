#pragma once

#include "persistence/scopes/scope_settings.h"

namespace AudioGraphSettings::Registry
{

// A scope that holds all the settings of one source. It lists only those that are enabled, yet the others are present.
// Once it is open, any thread may call it.
class CSourceSettings : public CScopeSettings
{
public:
    CSourceSettings(const char* className, std::wstring productId, EAudioGraphSettingSource source);

    // As many identifiers as fit are written.
    EErrorCode GetSettingsList(std::span<EAudioGraphSetting> ids, std::size_t& count) final;
    EErrorCode GetSetting(std::size_t index, EAudioGraphSetting& id) final;
    EErrorCode IsSettingPresent(EAudioGraphSetting id, bool& present) final;

protected:
    // Copies the reset store into the store, as SaveParametersToKey does. Refused with kErr_InvalidOperation unless
    // that is allowed and there is one.
    EErrorCode ResetFrom(const CSettingsKey& resetStore, bool allowed, bool* wroteAny = nullptr);

private:
    std::vector<EAudioGraphSetting> GetEnabledSettings() const;

    const EAudioGraphSettingSource m_Source;
};

} // namespace AudioGraphSettings::Registry
