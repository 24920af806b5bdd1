#pragma once

#include "automation/com/dispatch.h"
#include "automation/objects/store_context.h"

// The settings of one scope, as a client holds them. It never changes, so any thread may call it at any time.
class CCVStore final : public Com::CObject<Com::CDispatch<ICVStore>>
{
public:
    // A new store, with the caller's reference.
    [[nodiscard]] static ICVStore* Create(AudioGraphSettings::StoreContext context);

    explicit CCVStore(AudioGraphSettings::StoreContext context) : m_Context(std::move(context)) {}

    IFACEMETHODIMP GetSettingCount(LONG* pnCount) override;
    IFACEMETHODIMP GetSetting(LONG nIndex, ICVSetting** ppSetting) override;
    IFACEMETHODIMP OpenSetting(EAudioGraphSetting eSetting, ICVSetting** ppSetting) override;
    IFACEMETHODIMP CanBeModified(VARIANT_BOOL* pbState) override;
    IFACEMETHODIMP ImportFromFile(BSTR szPath) override;
    IFACEMETHODIMP ExportToFile(BSTR szPath) override;
    IFACEMETHODIMP CreateShortStringArrayInstance(BShortStringArray* aShStrings) override;
    IFACEMETHODIMP CreateShortStringArrayInstanceWSize(BShortStringArray* aShStrings, LONG nCount) override;
    IFACEMETHODIMP DestroyShortStringArrayInstance(BShortStringArray* aShStrings) override;
    IFACEMETHODIMP CreateByteArrayInstance(LONG nCount, ByteSafeArray* aByteArray) override;
    IFACEMETHODIMP DestroyByteArrayInstance(ByteSafeArray* aByteArray) override;
    IFACEMETHODIMP CreateFltCoupleArrayInstance(LONG nCount, FltCoupleArray* aByteArray) override;
    IFACEMETHODIMP DestroyFltCoupleArrayInstance(FltCoupleArray* aByteArray) override;

private:
    EErrorCode AnnounceEverySetting(const AudioGraphSettings::ChangeRoute* route) const;

    const AudioGraphSettings::StoreContext m_Context;
};
