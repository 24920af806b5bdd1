#pragma once

#include "tests/support/settings_tree.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

// The registered DLL, reached as any other program reaches it. A helper whose call fails, fails the test.
namespace Testing
{

using Microsoft::WRL::ComPtr;

// COM on this thread. While one thread is in the multithreaded apartment, so is every thread that has chosen none.
class CApartment
{
public:
    explicit CApartment(COINIT model = COINIT_MULTITHREADED) { EXPECT_EQ(CoInitializeEx(nullptr, model), S_OK); }
    ~CApartment() { CoUninitialize(); }
    CApartment(const CApartment&) = delete;
    CApartment& operator=(const CApartment&) = delete;
};

// An argument, as in AddProfile(CBstr(L"Music"), ...), or the receiver of a text, as in GetName(name.Out()).
class CBstr
{
public:
    CBstr() = default;
    explicit CBstr(std::wstring_view text) : m_Text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~CBstr() { SysFreeString(m_Text); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;

    operator BSTR() const { return m_Text; }

    // Frees what it held.
    BSTR* Out()
    {
        SysFreeString(std::exchange(m_Text, nullptr));
        return &m_Text;
    }

    // Nothing for a null BSTR.
    std::optional<std::wstring> Text() const
    {
        return m_Text ? std::optional(std::wstring(m_Text, SysStringLen(m_Text))) : std::nullopt;
    }

private:
    BSTR m_Text = nullptr;
};

// The DLL that was built, loaded for the rest of the process. It is the module to name to a CImportHook.
HMODULE ServerModule();

// As in ServerExport<decltype(DllCanUnloadNow)>("DllCanUnloadNow").
template <class Function = HRESULT()>
Function* ServerExport(const char* name, HMODULE module = ServerModule())
{
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// What DllCanUnloadNow answers: S_OK once no object and no lock is left.
inline HRESULT CanUnloadServer()
{
    return ServerExport("DllCanUnloadNow")();
}

// As they are made: on the settings root without a product ID, if there is one.
ComPtr<ICVControl> CreateControl();
ComPtr<ICVSimpleControl> CreateSimpleControl();

// Initialised on that product's settings.
ComPtr<ICVControl> CreateControl(const CSettingsRoot& root);

// The parameters of a method, for decltype.
template <class Result, class Object, class... Parameters>
std::tuple<Parameters...> ParametersOf(Result (Object::*)(Parameters...));
template <class Result, class Object, class... Parameters>
std::tuple<Parameters...> ParametersOf(Result (Object::*)(Parameters...) const);

// What a method gives in its last parameter, when it answers S_OK. A text comes as std::optional<std::wstring>, and an
// interface as a ComPtr:
//
//     Get(control, &ICVControl::GetProfileCount)        Get(control, &ICVControl::OpenProfile, id)
template <class Pointer, class Method, class... Inputs>
auto Get(const Pointer& object, Method method, const Inputs&... inputs)
{
    using Value = std::remove_pointer_t<std::tuple_element_t<sizeof...(Inputs), decltype(ParametersOf(method))>>;
    const auto call = [&](Value* out) {
        ASSERT_TRUE(object);
        EXPECT_EQ(HRESULT{(object.operator->()->*method)(inputs..., out)}, S_OK);
    };

    if constexpr (std::is_same_v<Value, BSTR>)
    {
        CBstr text;
        call(text.Out());
        return text.Text();
    }
    else if constexpr (std::is_pointer_v<Value>)
    {
        ComPtr<std::remove_pointer_t<Value>> opened;
        call(opened.GetAddressOf());
        return opened;
    }
    else
    {
        Value value = {};
        call(&value);
        return value;
    }
}

// Of a profile or an application.
template <class Object>
GUID IdOf(const ComPtr<Object>& object)
{
    return Get(object, &Object::GetId);
}

// In a store, or in the store of a control, a profile or an application.
template <class Owner>
ComPtr<ICVSetting> OpenSetting(const ComPtr<Owner>& owner, EAudioGraphSetting setting)
{
    if constexpr (std::is_same_v<Owner, ICVStore>)
    {
        return Get(owner, &ICVStore::OpenSetting, setting);
    }
    else
    {
        return OpenSetting(Get(owner, &Owner::OpenStore), setting);
    }
}

} // namespace Testing
