#include "automation/objects/store.h"

#include "automation/objects/array_records.h"
#include "automation/objects/setting.h"
#include "foundation/text.h"

using namespace AudioGraphSettings;
using namespace Com;

namespace
{

constexpr LONG kDefaultShortStringCount = 128;

// An array that the record held before stays the client's to destroy.
template <class Record>
HRESULT CreateArray(Record* record, LONG count, HRESULT failure)
{
    using Traits = ArrayRecord<Record>;
    if (!record || count < 0)
    {
        return record ? E_INVALIDARG : E_POINTER;
    }

    ComPtr<ITypeInfo> type;
    ComPtr<IRecordInfo> cell;
    if (Traits::kCellType == VT_RECORD && (FAILED(LoadTypeInfo(GUID_FltCouple, type)) ||
                                           FAILED(GetRecordInfoFromTypeInfo(type.Get(), cell.GetAddressOf()))))
    {
        return failure;
    }

    // OLE Automation works the size out in 32 bits.
    const bool fits = static_cast<std::size_t>(count) <= MAXLONG / sizeof(typename Traits::Cell);
    SAFEARRAYBOUND bounds = {static_cast<ULONG>(count), 0};
    record->nCount = count;
    record->*Traits::kArray = fits ? SafeArrayCreateEx(Traits::kCellType, 1, &bounds, cell.Get()) : nullptr;
    return record->*Traits::kArray ? S_OK : failure;
}

template <class Record>
HRESULT DestroyArray(Record* record)
{
    if (!record)
    {
        return E_POINTER;
    }
    SAFEARRAY* array = std::exchange(record->*ArrayRecord<Record>::kArray, nullptr);
    return array ? SafeArrayDestroy(array) : S_OK;
}

} // namespace

ICVStore* CCVStore::Create(StoreContext context)
{
    return Make<CCVStore>(std::move(context)).Detach();
}

HRESULT CCVStore::GetSettingCount(LONG* pnCount)
{
    return Guard({pnCount}, [&] {
        std::vector<EAudioGraphSetting> ids;
        const EErrorCode code = m_Context.values->ListSettings(ids);
        *pnCount = static_cast<LONG>(ids.size());
        return code;
    });
}

HRESULT CCVStore::GetSetting(LONG nIndex, ICVSetting** ppSetting)
{
    return Guard({ppSetting}, [&] {
        EAudioGraphSetting id = kSet_NumSettings;
        const bool made = m_Context.values->GetSetting(static_cast<std::size_t>(nIndex), id) == kErr_None &&
                          CCVSetting::Initialize(m_Context, id, ppSetting) == kErr_None;
        return made ? S_OK : E_FAIL;
    });
}

HRESULT CCVStore::OpenSetting(EAudioGraphSetting eSetting, ICVSetting** ppSetting)
{
    return Guard({ppSetting}, [&] {
        bool present = false;
        if (m_Context.values->IsSettingPresent(eSetting, present) != kErr_None)
        {
            return E_FAIL;
        }
        if (!present)
        {
            return E_ACCESSDENIED;
        }
        return CCVSetting::Initialize(m_Context, eSetting, ppSetting) == kErr_None ? S_OK : E_FAIL;
    });
}

HRESULT CCVStore::CanBeModified(VARIANT_BOOL* pbState)
{
    return Answer(pbState, ToVariantBool(m_Context.canBeModified));
}

// No stream is written. Even an import that fails is announced, since it may have changed some of the settings.
HRESULT CCVStore::ImportFromFile(BSTR szPath)
{
    return Guard({}, [&]() -> Result {
        if (!m_Context.canBeModified)
        {
            return E_ACCESSDENIED;
        }
        std::shared_ptr<ChangeRoute> route;
        if (!m_Context.LockRoute(route))
        {
            return E_UNEXPECTED;
        }
        // Between another writer's store and its streams, the import would leave them apart.
        auto hold = HoldStoreWrites(route.get());
        const EErrorCode imported = m_Context.values->ImportSettings(Common::OrEmpty(szPath));
        hold.reset();
        RETURN_IF_ERROR(AnnounceEverySetting(route.get()));
        return imported;
    });
}

EErrorCode CCVStore::AnnounceEverySetting(const ChangeRoute* route) const
{
    std::vector<EAudioGraphSetting> ids;
    RETURN_IF_ERROR(m_Context.values->ListSettings(ids));

    // A scope shows what it is by the identifiers that it has.
    GUID appId = {};
    GUID profileId = {};
    const bool isApplication = m_Context.values->GetApplicationGUID(appId) == kErr_None;
    const bool hasProfile = m_Context.values->GetProfileGUID(profileId) == kErr_None;
    const auto source = isApplication ? kSetS_Application : hasProfile ? kSetS_Profile : kSetS_Global;

    if (route)
    {
        for (const EAudioGraphSetting id : ids)
        {
            route->AnnounceSetting(source, isApplication ? appId : profileId, id);
        }
    }
    return kErr_None;
}

HRESULT CCVStore::ExportToFile(BSTR szPath)
{
    return Guard({}, [&] { return m_Context.values->ExportSettings(Common::OrEmpty(szPath)); });
}

HRESULT CCVStore::CreateShortStringArrayInstance(BShortStringArray* aShStrings)
{
    return CreateShortStringArrayInstanceWSize(aShStrings, kDefaultShortStringCount);
}

HRESULT CCVStore::CreateShortStringArrayInstanceWSize(BShortStringArray* aShStrings, LONG nCount)
{
    return CreateArray(aShStrings, nCount, E_OUTOFMEMORY);
}

HRESULT CCVStore::DestroyShortStringArrayInstance(BShortStringArray* aShStrings)
{
    return DestroyArray(aShStrings);
}

HRESULT CCVStore::CreateByteArrayInstance(LONG nCount, ByteSafeArray* aByteArray)
{
    return CreateArray(aByteArray, nCount, E_FAIL);
}

HRESULT CCVStore::DestroyByteArrayInstance(ByteSafeArray* aByteArray)
{
    return DestroyArray(aByteArray);
}

HRESULT CCVStore::CreateFltCoupleArrayInstance(LONG nCount, FltCoupleArray* aByteArray)
{
    return CreateArray(aByteArray, nCount, E_FAIL);
}

HRESULT CCVStore::DestroyFltCoupleArrayInstance(FltCoupleArray* aByteArray)
{
    return DestroyArray(aByteArray);
}
