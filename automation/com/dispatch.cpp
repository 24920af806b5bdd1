#include "automation/com/dispatch.h"

#include <CorvaneFXBSettingsControl.h>

namespace Com
{
namespace
{

// As the IDL declares them. Under the user's locale the library would not be found.
constexpr WORD kMajorVersion = 4;
constexpr WORD kMinorVersion = 64000;
constexpr LCID kLocale = 0x409;

} // namespace

HRESULT LoadTypeInfo(REFGUID type, ComPtr<ITypeInfo>& info)
{
    ComPtr<ITypeLib> library;
    RETURN_IF_FAILED(
        LoadRegTypeLib(LIBID_CorvaneFXBSettingsControl, kMajorVersion, kMinorVersion, kLocale, library.GetAddressOf()));
    return library->GetTypeInfoOfGuid(type, info.ReleaseAndGetAddressOf());
}

HRESULT CCachedTypeInfo::Get(REFGUID type, ITypeInfo*& info)
{
    if (!m_Info)
    {
        ComPtr<ITypeInfo> loaded;
        RETURN_IF_FAILED(LoadTypeInfo(type, loaded));
        if (ITypeInfo* none = nullptr; m_Info.compare_exchange_strong(none, loaded.Get()))
        {
            loaded.Detach();
        }
    }
    info = m_Info;
    return S_OK;
}

} // namespace Com
