// What Windows sees of the library. interface/exports.def names the exports.

#include "automation/com/module.h"
#include "automation/controls/control.h"
#include "automation/controls/simple_control.h"
#include "automation/server/class_factory.h"
#include "automation/server/registration.h"
#include "foundation/text.h"

using namespace Com;

namespace
{

constinit CClassFactory g_ControlFactory = CClassFactory::For<CCVControl>();
constinit CClassFactory g_SimpleControlFactory = CClassFactory::For<CCVSimpleControl>();

// Once DllInstall has set this, it holds for every later registration in the process.
std::atomic<bool> g_PerUser = false;

} // namespace

// Nothing is built at load, so nothing can fail it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, void* /*reserved*/)
{
    DisableThreadLibraryCalls(instance);
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    RETURN_IF_FAILED(Answer(ppv, nullptr));
    if (rclsid == __uuidof(CVControl))
    {
        return g_ControlFactory.QueryInterface(riid, ppv);
    }
    if (rclsid == __uuidof(CVSimpleControl))
    {
        return g_SimpleControlFactory.QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Once a control has been made, the library stays loaded whatever this says.
STDAPI DllCanUnloadNow()
{
    return Module::IsLocked() ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer()
{
    return RegisterServer(g_PerUser);
}

STDAPI DllUnregisterServer()
{
    return UnregisterServer(g_PerUser);
}

STDAPI DllInstall(BOOL install, const wchar_t* commandLine)
{
    if (Common::EqualsIgnoringAsciiCase(Common::OrEmpty(commandLine), L"user"))
    {
        g_PerUser = true;
    }
    if (!install)
    {
        return DllUnregisterServer();
    }

    const HRESULT result = DllRegisterServer();
    if (FAILED(result))
    {
        DllUnregisterServer();
    }
    return result;
}
