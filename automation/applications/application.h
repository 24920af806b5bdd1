#pragma once

#include "automation/com/dispatch.h"
#include "persistence/scopes/application_settings.h"

#include <memory>

namespace AudioGraphSettings
{
class CApplicationManager;
}

// One application entry, as a client holds it. Any thread may call it.
//
// It keeps working after the manager has replaced it with a newer object. Once its control is gone, what needs the
// profiles or the streams, or would change the entry or open its store, answers E_UNEXPECTED.
class CCVApplication final : public Com::CObject<Com::CDispatch<ICVApplication>>
{
public:
    explicit CCVApplication(std::weak_ptr<AudioGraphSettings::CApplicationManager> manager);

    // An object on which this failed is only released.
    EErrorCode Initialize(const std::wstring& productId, HKEY applications, const std::wstring& exeName);

    const GUID& GetGuid() const { return m_Id; }
    const AudioGraphSettings::Registry::CApplicationSettings& GetSettings() const { return *m_Settings; }
    EErrorCode GetProfileId(GUID& id) const { return m_Settings->GetProfileGUID(id); }

    IFACEMETHODIMP GetId(GUID* pszId) override;
    IFACEMETHODIMP GetExeName(BSTR* pszName) override;
    IFACEMETHODIMP GetFullPath(BSTR* pszFullPath) override;
    IFACEMETHODIMP GetName(BSTR* pszName) override;
    IFACEMETHODIMP GetIconPath(BSTR* pszIconPath) override;
    IFACEMETHODIMP SetIconPath(BSTR szIconPath) override;
    IFACEMETHODIMP GetProfile(ICVProfile** ppProfile) override;
    IFACEMETHODIMP SetProfile(ICVProfile* pProfile) override;
    IFACEMETHODIMP GetStreamCount(LONG* pnCount) override;
    IFACEMETHODIMP GetVUMeterEnergy(EAudioGraphSetting eAudioChannel, EAudioGraphSettingDevice eDevice,
                                    float* pfEnergy) override;
    IFACEMETHODIMP OpenStore(ICVStore** ppStore) override;

private:
    void FinalRelease() override { Uninitialize(); }
    void Uninitialize();

    const std::weak_ptr<AudioGraphSettings::CApplicationManager> m_Manager;
    std::shared_ptr<AudioGraphSettings::Registry::CApplicationSettings> m_Settings; // Shared with its stores.
    GUID m_Id = {};
};
