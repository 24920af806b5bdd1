/*
 * Gives a scope the answers for operations that it does not override: each leaves its outputs
 * alone and returns an error. Most are recorded through ReportFor, which joins the name given at
 * construction to the operation's own. ListSettings works for a scope only once that scope
 * overrides GetSettingsList.
 */
#include "persistence/engine/settings.h"

#include "foundation/text_buffer.h"

namespace AudioGraphSettings
{

ASettings::ASettings(const char* className, std::wstring productId)
    : m_ClassName(className), m_ProductId(std::move(productId))
{
}

EErrorCode ASettings::GetApplicationGUID(GUID&)
{
    return ReportFor(__func__, kErr_InvalidOperation);
}

EErrorCode ASettings::GetProfileGUID(GUID&)
{
    return ReportFor(__func__, kErr_InvalidOperation);
}

EErrorCode ASettings::GetDeviceGUID(GUID&)
{
    return ReportFor(__func__, kErr_InvalidOperation);
}

EErrorCode ASettings::GetSettingsList(std::span<EAudioGraphSetting>, std::size_t&)
{
    return ReportFor(__func__, kErr_InvalidOperation);
}

EErrorCode ASettings::GetSetting(std::size_t, EAudioGraphSetting&)
{
    return ReportFor(__func__, kErr_InvalidOperation);
}

EErrorCode ASettings::IsSettingPresent(EAudioGraphSetting, bool&)
{
    return ReportFor(__func__, kErr_InvalidOperation);
}

EErrorCode ASettings::ExportSettings(const wchar_t*)
{
    return REPORT_ERROR(kErr_NotImplemented);
}

EErrorCode ASettings::ImportSettings(const wchar_t*)
{
    return REPORT_ERROR(kErr_NotImplemented);
}

EErrorCode ASettings::ListSettings(std::vector<EAudioGraphSetting>& ids)
{
    // Has room for each setting once. If the call fails, ids keeps its old contents.
    EAudioGraphSetting list[kSet_NumSettings];
    std::size_t count = 0;
    RETURN_IF_ERROR(GetSettingsList(list, count));
    ids.assign(list, list + count);
    return kErr_None;
}

EErrorCode ASettings::ReportFor(const char* operation, EErrorCode code) const
{
    // For example, the class name "AudioGraphSettings::Registry::CSettingsIO" and the operation
    // "GetSetting" give "AudioGraphSettings::Registry::CSettingsIO::GetSetting".
    Common::CTextBuffer<char, 128> function;
    function.Format("%s::%s", m_ClassName, operation);
    return Common::Error::Report(function.Get(), code);
}

} // namespace AudioGraphSettings
