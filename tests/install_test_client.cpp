// Names the classes and interfaces by the GUIDs that the installed definitions hold, as users of the IDL compiler do,
// and makes both controls with them. It is built with those definitions.

#include <CorvaneFXBSettingsControl.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ICVControl> control;
    ComPtr<ICVSimpleControl> simpleControl;
    HRESULT hr = CoCreateInstance(CLSID_CVControl, nullptr, CLSCTX_INPROC_SERVER, IID_ICVControl,
                                  reinterpret_cast<void**>(control.GetAddressOf()));
    if (SUCCEEDED(hr))
    {
        hr = CoCreateInstance(CLSID_CVSimpleControl, nullptr, CLSCTX_INPROC_SERVER, IID_ICVSimpleControl,
                              reinterpret_cast<void**>(simpleControl.GetAddressOf()));
    }
    control.Reset();
    simpleControl.Reset();
    CoUninitialize();
    std::printf(SUCCEEDED(hr) ? "Made both controls.\n" : "Failed: 0x%08lX\n", hr);
    return FAILED(hr);
}
