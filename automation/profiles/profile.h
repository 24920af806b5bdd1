#pragma once

#include "automation/com/dispatch.h"
#include "automation/equalizer/eq_settings_wrapper.h"
#include "automation/streams/change_route.h"
#include "persistence/scopes/profile_settings.h"

// One profile, as a client holds it. Any thread may call it.
//
// It stays a valid object for as long as it is held. Once the profile is removed, what needs its keys fails; once its
// control is gone, what would change it or open its store answers E_UNEXPECTED.
class CCVProfile final : public Com::CObject<Com::CDispatch<ICVProfile>>
{
public:
    // The list of EQ presets is read here, once.
    static EErrorCode Create(const std::wstring& productId, const GUID& id,
                             std::weak_ptr<AudioGraphSettings::ChangeRoute> route, ComPtr<CCVProfile>& profile);

    CCVProfile(const std::wstring& productId, std::weak_ptr<AudioGraphSettings::ChangeRoute> route);

    const AudioGraphSettings::Registry::CProfileSettings& GetSettings() const { return *m_Settings; }

    IFACEMETHODIMP GetId(GUID* pId) override;
    IFACEMETHODIMP GetName(BSTR* pszName) override;
    IFACEMETHODIMP SetName(BSTR szName) override;
    IFACEMETHODIMP OpenStore(ICVStore** ppStore) override;
    IFACEMETHODIMP CanBeDeleted(VARIANT_BOOL* pbState) override;
    IFACEMETHODIMP CanBeModified(VARIANT_BOOL* pbState) override;
    IFACEMETHODIMP CanBeReset(VARIANT_BOOL* pbState) override;
    IFACEMETHODIMP GetEqPresetCount(LONG* plCount) override;
    IFACEMETHODIMP GetEqPresetName(LONG lIndex, BSTR* pszName) override;
    IFACEMETHODIMP SetCurrentEqPreset(BSTR szName) override;
    IFACEMETHODIMP GetCurrentEqPreset(BSTR* pszName) override;
    IFACEMETHODIMP Reset() override;
    IFACEMETHODIMP ExportToFile(BSTR szPath) override;

private:
    using FlagReader = EErrorCode (AudioGraphSettings::Registry::CProfileSettings::*)(bool&) const;

    EErrorCode Initialize(const GUID& id);
    HRESULT GetFlag(FlagReader read, VARIANT_BOOL* state) const;

    const std::shared_ptr<AudioGraphSettings::Registry::CProfileSettings> m_Settings; // Shared with its stores.
    const std::weak_ptr<AudioGraphSettings::ChangeRoute> m_Route;
    AudioGraphSettings::CEqPresetsEnumerator m_Presets;
    AudioGraphSettings::CEqSettingsWrapper m_Equalizer;
};
