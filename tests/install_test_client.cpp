// Names the classes and interfaces by the GUIDs that the installed definitions hold, as users of the IDL compiler do,
// and makes both controls with them. Then it looks a method up by name, with the system's GUIDs that every late-bound
// client names. It is built with those definitions.

#include <CorvaneFXBSettingsControl.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ICVControl> control;
    ComPtr<ICVSimpleControl> simpleControl;
    ComPtr<IUnknown> identity;
    ComPtr<IDispatch> dispatch;
    HRESULT hr = CoCreateInstance(CLSID_CVControl, nullptr, CLSCTX_INPROC_SERVER, IID_ICVControl,
                                  reinterpret_cast<void**>(control.GetAddressOf()));
    if (SUCCEEDED(hr))
    {
        hr = CoCreateInstance(CLSID_CVSimpleControl, nullptr, CLSCTX_INPROC_SERVER, IID_ICVSimpleControl,
                              reinterpret_cast<void**>(simpleControl.GetAddressOf()));
    }
    if (SUCCEEDED(hr))
    {
        hr = control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf()));
    }
    if (SUCCEEDED(hr))
    {
        hr = identity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.GetAddressOf()));
    }
    DISPID method = DISPID_UNKNOWN;
    if (SUCCEEDED(hr))
    {
        LPOLESTR name = const_cast<LPOLESTR>(L"GetStreamCount");
        hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &method);
    }
    control.Reset();
    simpleControl.Reset();
    identity.Reset();
    dispatch.Reset();
    CoUninitialize();
    std::printf(SUCCEEDED(hr) ? "Made both controls, and found GetStreamCount as %lX.\n" : "Failed: 0x%08lX\n",
                SUCCEEDED(hr) ? method : hr);
    return FAILED(hr) || method != 0x60020000;
}
