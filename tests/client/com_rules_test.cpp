// What COM asks of any object: identity, aggregation, late binding and the count that keeps the DLL loaded.

#include "tests/client/control_fixture.h"

namespace Testing
{
namespace
{

template <class Interface, class Object>
ComPtr<Interface> Query(Object* object)
{
    ComPtr<Interface> asked;
    object->QueryInterface(IID_PPV_ARGS(asked.GetAddressOf()));
    return asked;
}

VARIANT Argument(VARTYPE type, void* pointer)
{
    VARIANT argument = {};
    argument.vt = type;
    argument.byref = pointer;
    return argument;
}

// Calls a method by its name, as a German script host would.
HRESULT CallByName(IDispatch* object, std::wstring name, std::vector<VARIANT> arguments, EXCEPINFO* failure = nullptr)
{
    constexpr LCID kGerman = 0x407;
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    if (const HRESULT found = object->GetIDsOfNames(IID_NULL, names, 1, kGerman, &id); FAILED(found))
    {
        return found;
    }
    std::ranges::reverse(arguments);
    DISPPARAMS parameters = {arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    return object->Invoke(id, IID_NULL, kGerman, DISPATCH_METHOD, &parameters, nullptr, failure, nullptr);
}

template <class Control>
void ExpectLateBinding(const ComPtr<Control>& control, const CSettingsTree& tree)
{
    const ComPtr<IDispatch> dispatch = Query<IDispatch>(control.Get());
    ASSERT_TRUE(dispatch);
    TYPEATTR* type = nullptr;
    const ComPtr<ITypeInfo> info = Get(dispatch, &IDispatch::GetTypeInfo, 0u, LCID{0});
    ASSERT_EQ(info->GetTypeAttr(&type), S_OK);
    EXPECT_EQ(type->guid, __uuidof(Control));
    info->ReleaseTypeAttr(type);

    ComPtr<ICVProfile> profile;
    const VARIANT receiver = Argument(VT_DISPATCH | VT_BYREF, profile.GetAddressOf());
    ASSERT_EQ(CallByName(dispatch.Get(), L"addprofile", {Argument(VT_BSTR, CBstr(L"Script")), receiver}), S_OK);
    EXPECT_EQ(CallByName(profile.Get(), L"SetName", {Argument(VT_BSTR, CBstr(L"Scripted"))}), S_OK);
    EXPECT_EQ(tree.Profile(IdOf(profile)).GetText(L"Name"), L"Scripted");
    LONG count = 0;
    EXPECT_EQ(CallByName(dispatch.Get(), L"GetProfileCount", {Argument(VT_I4 | VT_BYREF, &count)}), S_OK);
    EXPECT_EQ(count, 2);

    const VARIANT removed = Argument(VT_DISPATCH, profile.Get());
    EXPECT_EQ(CallByName(dispatch.Get(), L"RemoveProfile", {removed}), S_OK);
    EXCEPINFO failure = {};
    EXPECT_EQ(CallByName(dispatch.Get(), L"RemoveProfile", {removed}, &failure), DISP_E_EXCEPTION);
    EXPECT_EQ(failure.scode, E_UNEXPECTED);
    EXPECT_EQ(CallByName(dispatch.Get(), L"NoSuchMethod", {}), DISP_E_UNKNOWNNAME);
}

TEST(LateBinding, ReachesTheBasicControlFromASingleThreadedApartment)
{
    const CApartment apartment(COINIT_APARTMENTTHREADED);
    const CSettingsTree tree;
    const ComPtr<ICVControl> control = CreateControl();

    ASSERT_EQ(CallByName(control.Get(), L"Initialize", {Argument(VT_BSTR, CBstr(tree.ProductId()))}), S_OK);

    ExpectLateBinding(control, tree);
}

TEST(LateBindingAlone, ReachesTheSimpleControl)
{
    const CApartment apartment;
    const CSettingsTree tree(L"");
    ExpectLateBinding(CreateSimpleControl(), tree);
}

// The outer object of the aggregate is a client, which counts its references and has an interface of its own.
template <class Control, class Client>
void ExpectAggregation(REFCLSID classId)
{
    const CSettingsTree tree(L"");
    Client client;
    CClient2 outer;
    ComPtr<Control> control;
    EXPECT_EQ(CoCreateInstance(classId, &outer, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(control.GetAddressOf())),
              CLASS_E_NOAGGREGATION);

    ComPtr<IUnknown> inner;
    ASSERT_EQ(CoCreateInstance(classId, &outer, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(inner.GetAddressOf())), S_OK);
    EXPECT_EQ(outer.References(), 1u);
    EXPECT_EQ(Query<IUnknown>(inner.Get()).Get(), inner.Get());
    EXPECT_FALSE(Query<ICVNotificationClient2>(inner.Get()));

    control = Query<Control>(inner.Get());
    ASSERT_TRUE(control);
    EXPECT_EQ(outer.References(), 2u);
    EXPECT_EQ(Query<IUnknown>(control.Get()).Get(), &outer);
    EXPECT_EQ(Query<ICVNotificationClient2>(control.Get()).Get(), &outer);

    // The callbacks go to the control's client, although the outer object would answer for them too.
    Register(control, client);
    const GUID profile = IdOf(Get(control, &Control::AddProfile, CBstr(L"Music")));
    ASSERT_TRUE(tree.WaitUntilDelivered());
    EXPECT_EQ(client.Take(), Events({{L"ProfileAdded", profile}}));
    EXPECT_EQ(outer.Size(), 0u);

    control.Reset();
    EXPECT_EQ(CanUnloadServer(), S_FALSE);
    inner.Reset();
    EXPECT_EQ(CanUnloadServer(), S_OK);
    EXPECT_EQ(outer.References(), 1u);
}

TEST(AggregationAlone, EitherControlTakesTheIdentityOfItsOuterObject)
{
    const CApartment apartment;
    ExpectAggregation<ICVControl, CClient>(__uuidof(CVControl));
    ExpectAggregation<ICVSimpleControl, CSimpleClient>(__uuidof(CVSimpleControl));
}

using Unloading = CBasicControlFixture;

TEST_F(Unloading, IsRefusedWhileAnyOneObjectLives)
{
    using Open = std::function<ComPtr<IUnknown>(const ComPtr<ICVControl>&)>;
    const Open openers[] = {
        [](auto& control) { return Query<IUnknown>(control.Get()); },
        [](auto&) { return Query<IUnknown>(CreateSimpleControl().Get()); },
        [](auto& control) { return Query<IUnknown>(Get(control, &ICVControl::OpenDefaultProfile).Get()); },
        [](auto& control) { return Query<IUnknown>(Get(control, &ICVControl::OpenDefaultApplication).Get()); },
        [](auto& control) { return Query<IUnknown>(Get(control, &ICVControl::OpenStore).Get()); },
        [](auto& control) { return Query<IUnknown>(OpenSetting(control, kSet_RenderState).Get()); },
    };
    m_Control.Reset();
    for (const Open& open : openers)
    {
        ComPtr<IUnknown> object = open(CreateControl(m_Tree));
        EXPECT_EQ(CanUnloadServer(), S_FALSE) << &open - openers;
        object.Reset();
        EXPECT_EQ(CanUnloadServer(), S_OK) << &open - openers;
    }
}

TEST(Pinning, TheDllStaysLoadedOnceAControlWasMade)
{
    {
        const CApartment apartment;
        CreateControl();
        CoFreeUnusedLibrariesEx(0, 0);
    }
    EXPECT_NE(GetModuleHandleW(L"CorvaneFXBSettingsControl.dll"), nullptr);
}

} // namespace
} // namespace Testing
