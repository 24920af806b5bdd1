// Changes an EQ band, applies a preset and switches the global profile, waiting for Enter before each.

#include <CorvaneFXBSettingsControl.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace
{

void Check(HRESULT result, const char* what)
{
    if (FAILED(result))
    {
        std::printf("Could not %s: 0x%08lX\n", what, result);
        std::exit(EXIT_FAILURE);
    }
}

void Pause(const char* message)
{
    std::puts(message);
    std::fflush(stdout);
    std::getchar();
}

void ChangeSettings()
{
    ComPtr<ICVControl> control;
    Check(CoCreateInstance(__uuidof(CVControl), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(control.GetAddressOf())),
          "create the control");
    ComPtr<ICVProfile> profile;
    Check(control->GetGlobalProfile(profile.GetAddressOf()), "open the global profile");

    Pause("Next: the 1 kHz band to 3 dB.");
    ComPtr<ICVStore> store;
    Check(profile->OpenStore(store.GetAddressOf()), "open the profile's store");
    ComPtr<ICVSetting> band;
    Check(store->OpenSetting(kSet_EQ1kHzGainDB, band.GetAddressOf()), "open the band");
    Check(band->SetFloatSetting(3.0F), "change the band");

    Pause("Next: the preset Bass.");
    BSTR name = SysAllocString(L"Bass");
    Check(profile->SetCurrentEqPreset(name), "apply the preset");

    Pause("Next: a new profile, Late night, as the global profile.");
    SysReAllocString(&name, L"Late night");
    ComPtr<ICVProfile> added;
    Check(control->AddProfile(name, added.GetAddressOf()), "add the profile");
    Check(control->SetGlobalProfile(added.Get()), "switch the global profile");
    SysFreeString(name);
}

} // namespace

int main()
{
    Check(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "initialise COM");
    ChangeSettings();
    CoUninitialize();
    std::puts("Done.");
}
