// The setting's description and its getters. Its setters are in setting_writes.cpp.

#include "automation/objects/setting.h"

#include "automation/objects/array_records.h"

using namespace AudioGraphSettings;
using namespace Com;

namespace
{

template <class Out, class Value>
Out ToClient(Value value)
{
    if constexpr (std::is_same_v<Value, bool>)
    {
        return ToVariantBool(value);
    }
    else
    {
        return value;
    }
}

} // namespace

EErrorCode CCVSetting::Initialize(const StoreContext& store, EAudioGraphSetting id, ICVSetting** setting)
{
    if (!store.values)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }
    EAudioGraphSettingType type = kSetT_NumTypes;
    RETURN_IF_ERROR(SettingsTraitsProvider::ReadSettingType(id, type));
    *setting = Make<CCVSetting>(store, SettingTraitsTable[id]).Detach();
    return kErr_None;
}

CCVSetting::CCVSetting(StoreContext store, const SettingTraits& traits) : m_Store(std::move(store)), m_Traits(traits) {}

template <class Body>
HRESULT CCVSetting::IfOfType(EAudioGraphSettingType type, Required pointers, Body&& body)
{
    return Guard(pointers, [&] { return type == m_Traits.type ? Result(body()) : Result(E_UNEXPECTED); });
}

template <class Value, class Out>
HRESULT CCVSetting::GetRange(EAudioGraphSettingType type, Out* defaultValue, Out* minimum, Out* maximum)
{
    return IfOfType(type, {defaultValue, minimum, maximum}, [&] {
        *defaultValue = m_Traits.defaultValue.As<Value>();
        *minimum = m_Traits.minimum.As<Value>();
        *maximum = m_Traits.maximum.As<Value>();
        return S_OK;
    });
}

template <class Value, class Out>
HRESULT CCVSetting::GetScalar(EAudioGraphSettingType type, Out* out)
{
    return IfOfType(type, {out}, [&] {
        *out = 0;
        Value value = {};
        RETURN_IF_ERROR(m_Store.values->ReadSetting(m_Traits.id, value));
        *out = ToClient<Out>(value);
        return kErr_None;
    });
}

template <class Record>
HRESULT CCVSetting::GetArray(Record* record)
{
    using Traits = ArrayRecord<Record>;
    return IfOfType(Traits::kType, {record}, [&]() -> Result {
        if (!IsSound(*record))
        {
            return E_INVALIDARG;
        }

        // Even the read of no elements wants a buffer.
        std::vector<typename Traits::Element> elements(std::max<LONG>(record->nCount, 1));
        ArrayBuffer<typename Traits::Element> buffer = {elements.data(), static_cast<std::size_t>(record->nCount)};
        const EErrorCode code = m_Store.values->ReadSetting(m_Traits.id, buffer);
        if (code == kErr_None || code == kErr_OutOfBounds)
        {
            record->nCount = static_cast<LONG>(buffer.count);
        }
        RETURN_IF_ERROR(code);

        const CSafeArrayAccess<typename Traits::Cell> access(record->*Traits::kArray);
        if (access.Failed())
        {
            return Traits::kType == kSetT_ShortStringArray
                       ? Common::Error::Report("CCVSetting::GetBShortStringArraySetting", kErr_OutOfMemory)
                       : kErr_Generic;
        }
        auto element = elements.begin();
        for (auto& cell : access.First(buffer.count))
        {
            Traits::ToCell(*element++, cell);
        }
        return S_OK;
    });
}

HRESULT CCVSetting::GetSetting(EAudioGraphSetting* peSetting)
{
    return Answer(peSetting, m_Traits.id);
}

HRESULT CCVSetting::GetType(EAudioGraphSettingType* peType)
{
    return Answer(peType, m_Traits.type);
}

HRESULT CCVSetting::GetState(VARIANT_BOOL* pvbState)
{
    return Answer(pvbState, ToVariantBool(m_Traits.state));
}

HRESULT CCVSetting::GetClass(EAudioGraphSettingClass* peClass)
{
    return Answer(peClass, m_Traits.settingClass);
}

HRESULT CCVSetting::GetDevice(EAudioGraphSettingDevice* peDevice)
{
    return Answer(peDevice, m_Traits.device);
}

HRESULT CCVSetting::GetSource(EAudioGraphSettingSource* peSource)
{
    return Answer(peSource, m_Traits.source);
}

HRESULT CCVSetting::GetName(BSTR* psName)
{
    return Guard({psName}, [&] { return Answer(psName, MakeBstr(m_Traits.name)); });
}

HRESULT CCVSetting::GetBoolTraits(VARIANT_BOOL* pvbDef)
{
    return IfOfType(kSetT_Boolean, {pvbDef},
                    [&] { return Answer(pvbDef, ToVariantBool(m_Traits.defaultValue.As<bool>())); });
}

HRESULT CCVSetting::GetLongTraits(LONG* plDef, LONG* plMin, LONG* plMax)
{
    return GetRange<std::int32_t>(kSetT_LongInt, plDef, plMin, plMax);
}

HRESULT CCVSetting::GetFloatTraits(float* pfDef, float* pfMin, float* pfMax)
{
    return GetRange<float>(kSetT_Float, pfDef, pfMin, pfMax);
}

HRESULT CCVSetting::GetBoolSetting(VARIANT_BOOL* pvbValue)
{
    return GetScalar<bool>(kSetT_Boolean, pvbValue);
}

HRESULT CCVSetting::GetLongSetting(LONG* plValue)
{
    return GetScalar<std::int32_t>(kSetT_LongInt, plValue);
}

HRESULT CCVSetting::GetFloatSetting(float* pfValue)
{
    return GetScalar<float>(kSetT_Float, pfValue);
}

HRESULT CCVSetting::GetStringSetting(BSTR* psValue)
{
    return IfOfType(kSetT_String, {psValue}, [&] {
        std::wstring text;
        RETURN_IF_ERROR(ReadWholeSetting(*m_Store.values, m_Traits.id, text));
        ReplaceBstr(*psValue, text.c_str());
        return kErr_None;
    });
}

HRESULT CCVSetting::GetFltArraySetting(FltArray* pFloatArray)
{
    return GetArray(pFloatArray);
}

HRESULT CCVSetting::GetFltCoupleArraySetting(FltCoupleArray* pfCplArray)
{
    return GetArray(pfCplArray);
}

HRESULT CCVSetting::GetStringArraySetting(BShortStringArray* pbstrStringArray)
{
    return GetArray(pbstrStringArray);
}

HRESULT CCVSetting::GetByteArraySetting(ByteSafeArray* pByteArray)
{
    return GetArray(pByteArray);
}

HRESULT CCVSetting::CanBeReset(VARIANT_BOOL* pbState)
{
    return Answer(pbState, ToVariantBool(m_Store.canBeReset));
}
