/*
 * Puts the classes and the type library into the registry, or removes them, along one path for
 * both directions. RegisterServer and UnregisterServer differ only in the flag they pass to
 * UpdateRegistry. It gives a CRegistrar the values of the script's variables, runs the script from
 * the module's resources, and then turns to the type library in the same module. If the script
 * fails, the type library is not touched.
 */
#include "automation/server/registration.h"

#include "automation/com/com_object.h"
#include "automation/com/module.h"
#include "automation/server/registrar.h"
#include "foundation/guid.h"
#include "foundation/scope_exit.h"
#include "foundation/text.h"
#include "interface/resource_ids.h"

#include <CorvaneFXBSettingsControl.h>

namespace Com
{
namespace
{

HRESULT GetLastFailure()
{
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32 turns ERROR_SUCCESS into S_OK, so without E_FAIL a failure that set no
    // error would pass for success.
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// In lower case, without braces.
std::wstring ToScriptText(const GUID& id)
{
    std::wstring text = Common::GUID::GuidToString(id).substr(1, Common::GUID::kTextSize - 3);
    CharLowerW(text.data());
    return text;
}

void AddCommonRGSReplacements(CRegistrar& registrar)
{
    // An unknown variable makes the whole script invalid, so one that the script uses needs an
    // entry here or in UpdateRegistry.
    registrar.AddReplacement(L"APPID", L"");
    registrar.AddReplacement(L"LIBID", ToScriptText(LIBID_CorvaneFXBSettingsControl));
    registrar.AddReplacement(L"CLSID_CTRL", ToScriptText(CLSID_CVControl));
    registrar.AddReplacement(L"CLSID_SIMPLE_CTRL", ToScriptText(CLSID_CVSimpleControl));
    registrar.AddReplacement(L"PRODUCTNAME", L"CorvaneFXB");
    registrar.AddReplacement(L"BASIC_CTRL_CLASS_NAME", L"CVControl");
    registrar.AddReplacement(L"SIMPLE_CTRL_CLASS_NAME", L"CVSimpleControl");
}

HRESULT LoadScript(std::wstring& script)
{
    const HMODULE module = Module::GetHandle();
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_CONTROLS), L"REGISTRY");
    const void* text = resource ? LockResource(LoadResource(module, resource)) : nullptr;
    if (!text)
    {
        return GetLastFailure();
    }
    // The length comes from SizeofResource, as a resource need not end with a null. Its memory
    // belongs to the module and is not freed.
    script = Common::Utf8ToWideString({static_cast<const char*>(text), SizeofResource(module, resource)});
    return S_OK;
}

// The headers of MinGW-w64 do not declare the two functions for one user.
template <class Function>
Function* Choose(bool perUser, const char* userFunctionName, Function* machineFunction)
{
    // GetModuleHandleW loads nothing and adds no reference. If the name is not found, the
    // machine's function is taken. Both need the same signature, as Function is deduced from the
    // latter alone.
    const FARPROC found = perUser ? GetProcAddress(GetModuleHandleW(L"OLEAUT32.DLL"), userFunctionName) : nullptr;
    return found ? reinterpret_cast<Function*>(reinterpret_cast<void*>(found)) : machineFunction;
}

// Our type library names no help file, so it has no help folder either.
HRESULT RegisterTypeLibrary(ITypeLib& library, std::wstring& path, bool perUser)
{
    return Choose(perUser, "RegisterTypeLibForUser", RegisterTypeLib)(&library, path.data(), nullptr);
}

HRESULT UnregisterTypeLibrary(ITypeLib& library, bool perUser)
{
    TLIBATTR* attributes = nullptr;
    RETURN_IF_FAILED(library.GetLibAttr(&attributes));
    // The call below still reads the attributes, so they go back to the library only when the
    // function is left.
    const CScopeExit release([&] { library.ReleaseTLibAttr(attributes); });
    return Choose(perUser, "UnRegisterTypeLibForUser", UnRegisterTypeLib)(
        attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid, attributes->syskind);
}

HRESULT UpdateRegistry(bool perUser, bool install)
{
    // The capture reads the old locale before the next line replaces it, and each return below
    // restores it.
    const CScopeExit restoreLocale([locale = GetThreadLocale()] { SetThreadLocale(locale); });
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT);

    std::wstring path = Module::GetPath();
    RETURN_IF_FAILED(path.empty() ? GetLastFailure() : S_OK);
    CRegistrar registrar(perUser);
    AddCommonRGSReplacements(registrar);
    registrar.AddReplacement(L"Module", path);
    registrar.AddReplacement(L"Module_Raw", path);

    // One script covers both classes.
    std::wstring script;
    RETURN_IF_FAILED(LoadScript(script));
    RETURN_IF_FAILED(install ? registrar.Register(script) : registrar.Unregister(script));

    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads the type library without registering it, which is left to the functions
    // below.
    RETURN_IF_FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.GetAddressOf()));
    RETURN_IF_FAILED(install ? RegisterTypeLibrary(*library.Get(), path, perUser)
                             : UnregisterTypeLibrary(*library.Get(), perUser));
    return S_OK;
}

} // namespace

HRESULT RegisterServer(bool perUser)
{
    return Guard({}, [&] { return UpdateRegistry(perUser, /*install=*/true); });
}

HRESULT UnregisterServer(bool perUser)
{
    return Guard({}, [&] { return UpdateRegistry(perUser, /*install=*/false); });
}

} // namespace Com
