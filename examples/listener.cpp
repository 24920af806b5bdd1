// Prints what any process does to the profiles, until Enter is pressed.

#include <CorvaneFXBSettingsControl.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace
{

// Called on the control's own threads. It outlives the control, so it need not count references.
class CListener final : public ICVNotificationClient2
{
public:
    ICVControl* control = nullptr;

    IFACEMETHODIMP ProfileSettingChanged(GUID profileId, EAudioGraphSetting id) override
    {
        ComPtr<ICVProfile> profile;
        ComPtr<ICVStore> store;
        ComPtr<ICVSetting> setting;
        float value = 0;
        BSTR name = nullptr;
        if (SUCCEEDED(control->OpenProfile(profileId, profile.GetAddressOf())) &&
            SUCCEEDED(profile->OpenStore(store.GetAddressOf())) &&
            SUCCEEDED(store->OpenSetting(id, setting.GetAddressOf())) && SUCCEEDED(setting->GetFloatSetting(&value)) &&
            SUCCEEDED(setting->GetName(&name)))
        {
            std::printf("Heard that %ls is now %g.\n", name, value);
            std::fflush(stdout);
            SysFreeString(name);
        }
        return S_OK;
    }

    IFACEMETHODIMP GlobalProfileSelectionChanged(GUID profileId) override
    {
        ComPtr<ICVProfile> profile;
        BSTR name = nullptr;
        if (SUCCEEDED(control->OpenProfile(profileId, profile.GetAddressOf())) && profile->GetName(&name) == S_OK)
        {
            std::printf("Heard that the global profile is now %ls.\n", name);
            std::fflush(stdout);
            SysFreeString(name);
        }
        return S_OK;
    }

    IFACEMETHODIMP GlobalSettingChanged(EAudioGraphSetting) override { return S_OK; }
    IFACEMETHODIMP GlobalStreamListChanged() override { return S_OK; }
    IFACEMETHODIMP ApplicationAdded(GUID) override { return S_OK; }
    IFACEMETHODIMP ApplicationRemoved(GUID) override { return S_OK; }
    IFACEMETHODIMP ApplicationChanged(GUID) override { return S_OK; }
    IFACEMETHODIMP ApplicationSettingChanged(GUID, EAudioGraphSetting) override { return S_OK; }
    IFACEMETHODIMP ApplicationStreamListChanged(GUID) override { return S_OK; }
    IFACEMETHODIMP ProfileAdded(GUID) override { return S_OK; }
    IFACEMETHODIMP ProfileRemoved(GUID) override { return S_OK; }
    IFACEMETHODIMP ProfileChanged(GUID) override { return S_OK; }

    IFACEMETHODIMP_(ULONG) AddRef() override { return 2; }
    IFACEMETHODIMP_(ULONG) Release() override { return 1; }
    IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        const bool known = iid == __uuidof(IUnknown) || iid == __uuidof(ICVNotificationClient) ||
                           iid == __uuidof(ICVNotificationClient2);
        *object = known ? this : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
};

bool Listen()
{
    CListener listener;
    ComPtr<ICVControl> control;
    LONG streams = 0;
    if (FAILED(CoCreateInstance(__uuidof(CVControl), nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(control.GetAddressOf()))) ||
        FAILED(control->GetStreamCount(&streams)))
    {
        std::puts("The library is not registered, or its settings are not installed.");
        return false;
    }

    listener.control = control.Get();
    ICVNotificationClient* client = &listener;
    control->RegisterNotificationClient(&client);
    std::printf("Listening. Live streams: %ld.\n", streams);
    std::fflush(stdout);
    std::getchar();
    control->UnregisterNotificationClient(&client);
    return true;
}

} // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool listened = Listen();
    CoUninitialize();
    return listened ? EXIT_SUCCESS : EXIT_FAILURE;
}
