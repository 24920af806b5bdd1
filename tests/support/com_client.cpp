#include "tests/support/com_client.h"

namespace Testing
{
namespace
{

template <class Interface>
ComPtr<Interface> Create(REFCLSID classId)
{
    ComPtr<Interface> object;
    EXPECT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object.GetAddressOf())), S_OK);
    return object;
}

} // namespace

HMODULE ServerModule()
{
    static const HMODULE module = LoadLibraryW(SERVER_DLL_PATH);
    EXPECT_NE(module, nullptr);
    return module;
}

ComPtr<ICVControl> CreateControl()
{
    return Create<ICVControl>(__uuidof(CVControl));
}

ComPtr<ICVSimpleControl> CreateSimpleControl()
{
    return Create<ICVSimpleControl>(__uuidof(CVSimpleControl));
}

ComPtr<ICVControl> CreateControl(const CSettingsRoot& root)
{
    ComPtr<ICVControl> control = CreateControl();
    if (control)
    {
        EXPECT_EQ(control->Initialize(CBstr(root.ProductId())), S_OK);
    }
    return control;
}

} // namespace Testing
