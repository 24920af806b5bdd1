// The road of every change that a client makes to a setting. A write counts as a change unless the stored value can be
// read and is the same. One that changes nothing is still stored and copied to the streams, but not announced.

#include "automation/objects/setting.h"

#include "automation/objects/array_records.h"
#include "foundation/text.h"

using namespace AudioGraphSettings;
using namespace Com;

template <class Value>
EErrorCode CCVSetting::InternalWriteSetting(const ChangeRoute* route, Value value, bool changed)
{
    auto hold = HoldStoreWrites(route, m_Traits.id);
    RETURN_IF_ERROR(m_Store.values->WriteSetting(m_Traits.id, value));
    if (!route)
    {
        return kErr_None;
    }

    GUID scopeId = {};
    if (const EErrorCode code = CStreamManager::GetScopeId(*m_Store.values, m_Traits.source, scopeId);
        code != kErr_None)
    {
        Common::Log::Debug(L"CQeltSetting::InternalWriteSetting Error on Write Setting in StreamManager object, %d",
                           code);
        return kErr_None;
    }
    route->streams->WriteSetting(m_Traits.source, scopeId, m_Traits.id, value);
    hold.reset();
    if (changed)
    {
        route->AnnounceSetting(m_Traits.source, scopeId, m_Traits.id);
    }
    return kErr_None;
}

template <class Body>
HRESULT CCVSetting::IfWritable(EAudioGraphSettingType type, Body&& body)
{
    if (!m_Store.canBeModified)
    {
        return E_ACCESSDENIED;
    }
    std::shared_ptr<ChangeRoute> route;
    if (type != m_Traits.type || !m_Store.LockRoute(route))
    {
        return E_UNEXPECTED;
    }
    return Guard({}, [&] { return body(route.get()); });
}

template <class Value>
HRESULT CCVSetting::SetScalar(EAudioGraphSettingType type, Value value)
{
    return IfWritable(type, [&](const ChangeRoute* route) {
        Value stored = {};
        const bool same = m_Store.values->ReadSetting(m_Traits.id, stored) == kErr_None && stored == value;
        return InternalWriteSetting(route, value, !same);
    });
}

template <class Record>
HRESULT CCVSetting::SetArray(const Record& record)
{
    using Traits = ArrayRecord<Record>;
    using Elements = std::vector<typename Traits::Element>;
    return IfWritable(Traits::kType, [&](const ChangeRoute* route) -> Result {
        if (!IsSound(record))
        {
            return E_INVALIDARG;
        }
        Elements elements(record.nCount);
        if (const CSafeArrayAccess<typename Traits::Cell> access(record.*Traits::kArray); !access.Failed())
        {
            std::ranges::transform(access.First(elements.size()), elements.begin(), Traits::ToElement);
        }
        else
        {
            return E_FAIL;
        }

        Elements stored;
        const bool same = ReadWholeSetting(*m_Store.values, m_Traits.id, stored) == kErr_None &&
                          std::ranges::equal(stored, elements, Traits::AreSame);
        return InternalWriteSetting(route, std::span(std::as_const(elements)), !same);
    });
}

template <class Value>
EErrorCode CCVSetting::ResetScalar(const ChangeRoute* route)
{
    auto value = m_Traits.defaultValue.As<Value>();
    if (m_Store.defaults)
    {
        RETURN_IF_ERROR(m_Store.defaults->ReadSetting(m_Traits.id, value));
    }
    return InternalWriteSetting(route, value, /*changed=*/true);
}

HRESULT CCVSetting::SetBoolSetting(VARIANT_BOOL bValue)
{
    return SetScalar(kSetT_Boolean, FromVariantBool(bValue));
}

HRESULT CCVSetting::SetLongSetting(LONG lValue)
{
    return SetScalar(kSetT_LongInt, std::int32_t{lValue});
}

HRESULT CCVSetting::SetFloatSetting(float fValue)
{
    return SetScalar(kSetT_Float, fValue);
}

HRESULT CCVSetting::SetStringSetting(BSTR sValue)
{
    return IfWritable(kSetT_String, [&](const ChangeRoute* route) {
        const wchar_t* text = Common::OrEmpty(sValue);

        // A longer text is never compared, and always counts as changed.
        wchar_t stored[MAX_PATH] = {};
        ArrayBuffer<wchar_t> buffer = {stored, MAX_PATH - 1};
        const bool same =
            m_Store.values->ReadSetting(m_Traits.id, buffer) == kErr_None && std::wcscmp(stored, text) == 0;
        return InternalWriteSetting(route, std::wstring_view(text, SysStringLen(sValue)), !same);
    });
}

HRESULT CCVSetting::SetFltArraySetting(FltArray floatArray)
{
    return SetArray(floatArray);
}

HRESULT CCVSetting::SetFltCoupleArraySetting(FltCoupleArray fCplArray)
{
    return SetArray(fCplArray);
}

HRESULT CCVSetting::SetStringArraySetting(BShortStringArray bstrString)
{
    return SetArray(bstrString);
}

HRESULT CCVSetting::SetByteArraySetting(ByteSafeArray byteArray)
{
    return SetArray(byteArray);
}

// Also in a store that cannot be modified: a reset is how clients repair a built-in profile.
HRESULT CCVSetting::Reset()
{
    return Guard({}, [&]() -> Result {
        if (!m_Store.canBeReset)
        {
            return E_ACCESSDENIED;
        }
        std::shared_ptr<ChangeRoute> route;
        if (!m_Store.LockRoute(route))
        {
            return E_UNEXPECTED;
        }
        switch (m_Traits.type)
        {
        case kSetT_Boolean:
            return ResetScalar<bool>(route.get());
        case kSetT_LongInt:
            return ResetScalar<std::int32_t>(route.get());
        case kSetT_Float:
            return ResetScalar<float>(route.get());
        default:
            return E_UNEXPECTED;
        }
    });
}
