#pragma once

#include "automation/com/com_object.h"

#include <oleauto.h>

#include <atomic>

namespace Com
{

// The description of one of our types, from the registered type library.
HRESULT LoadTypeInfo(REFGUID type, ComPtr<ITypeInfo>& info);

// A description that is loaded at its first use, and then kept until the process ends.
class CCachedTypeInfo
{
public:
    // Gives no reference.
    HRESULT Get(REFGUID type, ITypeInfo*& info);

private:
    std::atomic<ITypeInfo*> m_Info = nullptr;
};

// The face of a dual interface. Its IDispatch is served from the type library, whatever locale the caller names.
template <class Interface>
class CDispatch : public Interface
{
public:
    IFACEMETHODIMP GetTypeInfoCount(UINT* count) final { return Answer(count, 1); }

    IFACEMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) final
    {
        RETURN_IF_FAILED(Answer(info, nullptr));
        RETURN_IF_FAILED(index == 0 ? s_TypeInfo.Get(__uuidof(Interface), *info) : DISP_E_BADINDEX);
        (*info)->AddRef();
        return S_OK;
    }

    IFACEMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) final
    {
        ITypeInfo* info = nullptr;
        RETURN_IF_FAILED(names && ids ? s_TypeInfo.Get(__uuidof(Interface), info) : E_POINTER);
        return info->GetIDsOfNames(names, count, ids);
    }

    IFACEMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                          EXCEPINFO* exception, UINT* badArgument) final
    {
        ITypeInfo* info = nullptr;
        RETURN_IF_FAILED(s_TypeInfo.Get(__uuidof(Interface), info));
        return info->Invoke(static_cast<Interface*>(this), id, flags, arguments, result, exception, badArgument);
    }

protected:
    IUnknown* Match(REFIID iid) { return iid == __uuidof(Interface) || iid == __uuidof(IDispatch) ? this : nullptr; }

private:
    static inline CCachedTypeInfo s_TypeInfo;
};

} // namespace Com
