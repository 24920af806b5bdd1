#pragma once

#include "automation/com/dispatch.h"
#include "automation/objects/store_context.h"

// One setting of one store, as a client holds it. It keeps no value of its own and never changes, so any thread may
// call it at any time.
//
// A write goes into the store, then into the live streams that the store's scope governs, and then, if it changed the
// value, to every process. The minimum and the maximum are not enforced.
class CCVSetting final : public Com::CObject<Com::CDispatch<ICVSetting>>
{
public:
    // Makes the object for a setting of the store. On failure the out argument is unchanged.
    static EErrorCode Initialize(const AudioGraphSettings::StoreContext& store, EAudioGraphSetting id,
                                 ICVSetting** setting);

    CCVSetting(AudioGraphSettings::StoreContext store, const AudioGraphSettings::SettingTraits& traits);

    IFACEMETHODIMP GetSetting(EAudioGraphSetting* peSetting) override;
    IFACEMETHODIMP GetType(EAudioGraphSettingType* peType) override;
    IFACEMETHODIMP GetState(VARIANT_BOOL* pvbState) override;
    IFACEMETHODIMP GetClass(EAudioGraphSettingClass* peClass) override;
    IFACEMETHODIMP GetDevice(EAudioGraphSettingDevice* peDevice) override;
    IFACEMETHODIMP GetSource(EAudioGraphSettingSource* peSource) override;
    IFACEMETHODIMP GetName(BSTR* psName) override;
    IFACEMETHODIMP GetBoolTraits(VARIANT_BOOL* pvbDef) override;
    IFACEMETHODIMP GetLongTraits(LONG* plDef, LONG* plMin, LONG* plMax) override;
    IFACEMETHODIMP GetFloatTraits(float* pfDef, float* pfMin, float* pfMax) override;
    IFACEMETHODIMP GetBoolSetting(VARIANT_BOOL* pvbValue) override;
    IFACEMETHODIMP GetLongSetting(LONG* plValue) override;
    IFACEMETHODIMP GetFloatSetting(float* pfValue) override;
    IFACEMETHODIMP GetStringSetting(BSTR* psValue) override;
    IFACEMETHODIMP GetFltArraySetting(FltArray* pFloatArray) override;
    IFACEMETHODIMP GetFltCoupleArraySetting(FltCoupleArray* pfCplArray) override;
    IFACEMETHODIMP GetStringArraySetting(BShortStringArray* pbstrStringArray) override;
    IFACEMETHODIMP GetByteArraySetting(ByteSafeArray* pByteArray) override;
    IFACEMETHODIMP SetBoolSetting(VARIANT_BOOL bValue) override;
    IFACEMETHODIMP SetLongSetting(LONG lValue) override;
    IFACEMETHODIMP SetFloatSetting(float fValue) override;
    IFACEMETHODIMP SetStringSetting(BSTR sValue) override;
    IFACEMETHODIMP SetFltArraySetting(FltArray floatArray) override;
    IFACEMETHODIMP SetFltCoupleArraySetting(FltCoupleArray fCplArray) override;
    IFACEMETHODIMP SetStringArraySetting(BShortStringArray bstrString) override;
    IFACEMETHODIMP SetByteArraySetting(ByteSafeArray byteArray) override;
    IFACEMETHODIMP CanBeReset(VARIANT_BOOL* pbState) override;
    IFACEMETHODIMP Reset() override;

private:
    template <class Body>
    HRESULT IfOfType(EAudioGraphSettingType type, Com::Required pointers, Body&& body);

    template <class Value, class Out>
    HRESULT GetRange(EAudioGraphSettingType type, Out* defaultValue, Out* minimum, Out* maximum);

    template <class Value, class Out>
    HRESULT GetScalar(EAudioGraphSettingType type, Out* out);

    template <class Record>
    HRESULT GetArray(Record* record);

    // Runs a setter's body with the route held, unless the write is refused.
    template <class Body>
    HRESULT IfWritable(EAudioGraphSettingType type, Body&& body);

    template <class Value>
    HRESULT SetScalar(EAudioGraphSettingType type, Value value);

    template <class Record>
    HRESULT SetArray(const Record& record);

    template <class Value>
    EErrorCode ResetScalar(const AudioGraphSettings::ChangeRoute* route);

    // Answers with the result of the write into the store alone.
    template <class Value>
    EErrorCode InternalWriteSetting(const AudioGraphSettings::ChangeRoute* route, Value value, bool changed);

    const AudioGraphSettings::StoreContext m_Store;
    const AudioGraphSettings::SettingTraits m_Traits;
};
