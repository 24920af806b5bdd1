#pragma once

#include "persistence/engine/modified_settings.h"
#include "persistence/engine/setting_values.h"

namespace AudioGraphSettings
{

// The settings of one scope: the global ones, a profile, an EQ preset, an application or a live stream.
//
// The read of a setting that is not stored gives its default. A scope overrides the other operations where they have
// a meaning for it; the rest record and answer kErr_InvalidOperation, or kErr_NotImplemented for the two on files.
class ASettings : public ASettingValues
{
public:
    // The class name is the concrete class's, for the records of the operations that it inherits. It is a constant.
    ASettings(const char* className, std::wstring productId);

    const std::wstring& GetProductId() const { return m_ProductId; }

    virtual EErrorCode GetApplicationGUID(GUID& id);
    virtual EErrorCode GetProfileGUID(GUID& id);
    virtual EErrorCode GetDeviceGUID(GUID& id);

    // The scope's settings in ascending order. The count is theirs also if they do not fit, which is kErr_OutOfBounds.
    virtual EErrorCode GetSettingsList(std::span<EAudioGraphSetting> ids, std::size_t& count);
    virtual EErrorCode GetSetting(std::size_t index, EAudioGraphSetting& id);
    virtual EErrorCode IsSettingPresent(EAudioGraphSetting id, bool& present);

    // Only a stream keeps marks. The first modified setting is kSet_NumSettings if there is none.
    virtual EErrorCode GetFirstModifiedSetting(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                               EAudioGraphSetting& id) = 0;
    virtual EErrorCode ClearModified(EAudioGraphSetting id) = 0;
    virtual EErrorCode GetModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                           SettingSet& set) = 0;

    virtual EErrorCode ExportSettings(const wchar_t* path);
    virtual EErrorCode ImportSettings(const wchar_t* path);

    // The whole of GetSettingsList.
    EErrorCode ListSettings(std::vector<EAudioGraphSetting>& ids);

protected:
    // Records the code under the concrete class's name for the operation.
    EErrorCode ReportFor(const char* operation, EErrorCode code) const;

private:
    const char* const m_ClassName;
    const std::wstring m_ProductId;
};

} // namespace AudioGraphSettings
