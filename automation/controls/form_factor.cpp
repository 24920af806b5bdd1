/*
 * Reads and writes one integer property of an audio endpoint through the Windows audio policy
 * object. Both directions create that object anew for the call and use the same key in the effects
 * store. Reading turns a failure into a default, while writing reports it.
 */
#include "automation/controls/form_factor.h"

#include "automation/com/com_object.h"
#include "foundation/scope_exit.h"

namespace AudioGraphSettings
{

// No header of Windows declares this, so here is as much as we call. In an unnamed namespace the compiler would
// conclude that nothing implements it.
struct IAudioPolicyConfiguration : IUnknown
{
    // These hold places in the table of virtual functions. IUnknown takes slots 0 to 2 and these
    // eight take 3 to 10, so ReadProperty is slot 11 and WriteProperty slot 12. Removing or moving
    // one would send both calls to the wrong function.
    STDMETHOD(Unused1)() = 0;
    STDMETHOD(Unused2)() = 0;
    STDMETHOD(Unused3)() = 0;
    STDMETHOD(Unused4)() = 0;
    STDMETHOD(Unused5)() = 0;
    STDMETHOD(Unused6)() = 0;
    STDMETHOD(Unused7)() = 0;
    STDMETHOD(Unused8)() = 0;
    STDMETHOD(ReadProperty)(LPCWSTR endpointId, BOOL effectsStore, const PROPERTYKEY& key, PROPVARIANT* value) = 0;
    STDMETHOD(WriteProperty)(LPCWSTR endpointId, BOOL effectsStore, const PROPERTYKEY& key, PROPVARIANT* value) = 0;
};

namespace
{

constexpr CLSID kPolicyClass = {0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
constexpr IID kPolicyInterface = {0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

constexpr PROPERTYKEY kFormFactorKey = {{0x5C0B7E52, 0x93D4, 0x4A6F, {0xB1, 0x87, 0x2E, 0x6A, 0xD9, 0x40, 0xC3, 0x1F}},
                                        1};

HRESULT CreatePolicy(ComPtr<IAudioPolicyConfiguration>& policy)
{
    auto** asked = reinterpret_cast<void**>(policy.GetAddressOf());
    if (SUCCEEDED(CoCreateInstance(kPolicyClass, nullptr, CLSCTX_ALL, kPolicyInterface, asked)))
    {
        return S_OK;
    }
    // If the class does not give out the interface directly, ask for a plain IUnknown and query
    // that.
    ComPtr<IUnknown> unknown;
    RETURN_IF_FAILED(CoCreateInstance(kPolicyClass, nullptr, CLSCTX_ALL, IID_PPV_ARGS(unknown.GetAddressOf())));
    return unknown->QueryInterface(kPolicyInterface, asked);
}

} // namespace

HRESULT ReadFormFactorOverride(const wchar_t* endpointId, EAudioGraphFormFactorOverride& formFactor)
{
    // This is set first, so that the early returns below leave a valid answer.
    formFactor = kFormFact_Others;
    ComPtr<IAudioPolicyConfiguration> policy;
    if (FAILED(CreatePolicy(policy)))
    {
        return S_OK;
    }

    // All zero means VT_EMPTY, which PropVariantClear accepts, so the clean-up is right even if
    // nothing was read.
    PROPVARIANT value = {};
    const CScopeExit clear([&] { PropVariantClear(&value); });
    const HRESULT read = policy->ReadProperty(endpointId, TRUE, kFormFactorKey, &value);
    const bool isInteger = value.vt == VT_UI4 || value.vt == VT_I4 || value.vt == VT_UINT || value.vt == VT_INT;
    // The four types share the same 32 bits of the union. Read as unsigned, a stored -1 becomes
    // 4294967295, so the upper bound refuses negative numbers as well.
    if (FAILED(read) || !isInteger || value.ulVal >= kFormFact_Count)
    {
        return S_OK;
    }
    formFactor = static_cast<EAudioGraphFormFactorOverride>(value.ulVal);
    return read;
}

HRESULT WriteFormFactorOverride(const wchar_t* endpointId, EAudioGraphFormFactorOverride formFactor)
{
    ComPtr<IAudioPolicyConfiguration> policy;
    RETURN_IF_FAILED(CreatePolicy(policy));

    PROPVARIANT value = {};
    // This is one of the types that the reader accepts, and it owns no memory, so nothing needs
    // clearing. A number from kFormFact_Count upwards is stored but reads back here as
    // kFormFact_Others.
    value.vt = VT_UI4;
    value.ulVal = formFactor;
    return policy->WriteProperty(endpointId, TRUE, kFormFactorKey, &value);
}

} // namespace AudioGraphSettings
