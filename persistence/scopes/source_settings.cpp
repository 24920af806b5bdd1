/*
 * Lists the settings of one source and copies a reset store into the store. GetEnabledSettings
 * builds the list anew at each call, in the order of SettingTraitsTable, and the two listing
 * methods take their positions from it.
 */
#include "persistence/scopes/source_settings.h"

namespace AudioGraphSettings::Registry
{

CSourceSettings::CSourceSettings(const char* className, std::wstring productId, EAudioGraphSettingSource source)
    : CScopeSettings(className, std::move(productId)), m_Source(source)
{
}

EErrorCode CSourceSettings::GetSettingsList(std::span<EAudioGraphSetting> ids, std::size_t& count)
{
    const std::vector<EAudioGraphSetting> settings = GetEnabledSettings();
    // The full number, even if ids is too short: with 10 settings and room for 4, four are
    // written, count is 10 and the result is kErr_OutOfBounds, so the caller knows what room to
    // bring.
    count = settings.size();
    std::copy_n(settings.begin(), std::min(count, ids.size()), ids.begin());
    return count <= ids.size() ? kErr_None : ReportFor(__func__, kErr_OutOfBounds);
}

EErrorCode CSourceSettings::GetSetting(std::size_t index, EAudioGraphSetting& id)
{
    const std::vector<EAudioGraphSetting> settings = GetEnabledSettings();
    if (index >= settings.size())
    {
        return ReportFor(__func__, kErr_NotFound);
    }
    id = settings[index];
    return kErr_None;
}

EErrorCode CSourceSettings::IsSettingPresent(EAudioGraphSetting id, bool& present)
{
    EAudioGraphSettingSource source = kSetS_NumSources;
    RETURN_IF_ERROR(SettingsTraitsProvider::ReadSettingSource(id, source));
    present = source == m_Source;
    return kErr_None;
}

EErrorCode CSourceSettings::ResetFrom(const CSettingsKey& resetStore, bool allowed, bool* wroteAny)
{
    if (!allowed || !resetStore.GetEngine())
    {
        return ReportFor("Reset", kErr_InvalidOperation);
    }
    // The values go straight to the key of Store, not through the engine that serves it.
    return CSettingsIO::SaveParametersToKey(*resetStore.GetEngine(), m_Store.GetKey(), m_Source, wroteAny);
}

std::vector<EAudioGraphSetting> CSourceSettings::GetEnabledSettings() const
{
    std::vector<EAudioGraphSetting> settings;
    for (const SettingTraits& traits : SettingTraitsTable)
    {
        if (traits.source == m_Source && traits.state)
        {
            settings.push_back(traits.id);
        }
    }
    return settings;
}

} // namespace AudioGraphSettings::Registry
