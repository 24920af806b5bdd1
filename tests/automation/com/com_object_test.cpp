/*
 * Checks the base of the COM objects in three parts. A probe that records its end shows how
 * reference counts, failed construction and aggregation lead to one release and one destruction.
 * Com::Guard is then fed error codes and exceptions to see which HRESULT comes out. Last, real
 * objects of a loaded product are queried and called through IDispatch, as a script would.
 */
#include "automation/com/dispatch.h"

#include "tests/automation/loaded_product.h"
#include "tests/support/log_capture.h"

#include <thread>

namespace Testing
{
namespace
{

using Steps = std::vector<std::string>;

// Match answers only for its own interface and returns null for any other, without adding a
// reference.
class CPersistFace : public IPersist
{
public:
    IFACEMETHODIMP GetClassID(CLSID*) final { return E_NOTIMPL; }

protected:
    IUnknown* Match(REFIID iid) { return iid == __uuidof(IPersist) ? this : nullptr; }
};

// Writes its life down.
class CProbe final : public Com::CObject<CPersistFace>
{
public:
    // The steps are held by reference and must outlive the probe, since its destructor still
    // writes to them. The default construct succeeds.
    explicit CProbe(
        Steps& steps, std::function<HRESULT()> construct = [] { return S_OK; })
        : m_Steps(steps), m_Construct(std::move(construct))
    {
    }

    ~CProbe() override { m_Steps.push_back("destroyed"); }

private:
    HRESULT FinalConstruct() override { return m_Construct(); }

    // Takes and drops a reference to itself while it ends. If that drop ended the object again,
    // "released" would be recorded twice.
    void FinalRelease() override
    {
        const ComPtr<IPersist> passing(this);
        m_Steps.push_back("released");
    }

    Steps& m_Steps;
    const std::function<HRESULT()> m_Construct;
};

// The reference is gone on return, so the pointer serves only for comparing identities while the
// caller keeps the object alive. Null means that the interface is not there.
void* Query(IUnknown* object, REFIID iid)
{
    ComPtr<IUnknown> found;
    object->QueryInterface(iid, reinterpret_cast<void**>(found.GetAddressOf()));
    return found.Get();
}

TEST(ComObject, EndsOnceWithItsLastReferenceAndLocksTheModuleTillThen)
{
    Steps steps;
    ComPtr<CProbe> probe = Com::Make<CProbe>(steps);
    {
        // Two threads each add and drop 100,000 references. A lost count would end the object
        // early or keep it alive after the last Reset. The enclosing block joins both threads
        // before anything is checked.
        const auto comeAndGo = [&] {
            for (int time = 0; time < 100'000; ++time)
            {
                const ComPtr<CProbe> passing = probe;
            }
        };
        const std::jthread threads[] = {std::jthread(comeAndGo), std::jthread(comeAndGo)};
    }
    EXPECT_THAT(steps, IsEmpty());
    EXPECT_TRUE(Com::Module::IsLocked());

    EXPECT_EQ(probe.Reset(), 0U);
    EXPECT_THAT(steps, ElementsAre("released", "destroyed"));
    EXPECT_FALSE(Com::Module::IsLocked());
}

TEST(ComObject, IsDestroyedIfItCannotBePublished)
{
    const struct
    {
        std::function<HRESULT()> construct;
        IID iid;
        HRESULT expected;
    } cases[] = {
        {[] { return E_ABORT; }, __uuidof(IPersist), E_ABORT},
        {[]() -> HRESULT { throw std::bad_alloc(); }, __uuidof(IPersist), E_OUTOFMEMORY},
        {[] { return S_OK; }, __uuidof(IStream), E_NOINTERFACE},
    };
    for (const auto& [construct, iid, expected] : cases)
    {
        Steps steps;
        void* object = nullptr;
        // Nobody else holds the new object, so Publish has to destroy it on failure, whether
        // construction fails, throws or lacks the interface asked for.
        EXPECT_EQ((new CProbe(steps, construct))->Publish(nullptr, iid, &object), expected);
        EXPECT_EQ(object, nullptr);
        EXPECT_THAT(steps, ElementsAre("released", "destroyed"));
    }
}

TEST(ComObject, InAnAggregateHasTheOuterIdentityAndItsOwnLife)
{
    Steps outerSteps;
    Steps innerSteps;
    const ComPtr<CProbe> outer = Com::Make<CProbe>(outerSteps);
    ComPtr<IUnknown> inner;
    // With an outer object, the pointer asked for is the inner object's own IUnknown, which alone
    // controls the inner life.
    ASSERT_EQ((new CProbe(innerSteps))->Publish(outer.Get(), IID_PPV_ARGS(inner.GetAddressOf())), S_OK);
    ComPtr<IPersist> face;
    ASSERT_EQ(inner->QueryInterface(IID_PPV_ARGS(face.GetAddressOf())), S_OK);

    EXPECT_EQ(Query(inner.Get(), IID_IUnknown), inner.Get());
    // A face of the inner object answers for the outer one, so a client sees a single identity.
    EXPECT_EQ(Query(face.Get(), IID_IUnknown), Query(outer.Get(), IID_IUnknown));
    // The face points into the inner object and has to go before it. The 1 that remains is the
    // reference held by outer.
    EXPECT_EQ(face.Reset(), 1U) << "The reference was the outer object's.";

    inner.Reset();
    EXPECT_THAT(innerSteps, ElementsAre("released", "destroyed"));
    EXPECT_THAT(outerSteps, IsEmpty());
}

TEST(Boundary, MapsEveryCodeAndLetsNoExceptionPass)
{
    // Codes that are not listed here become E_FAIL, so 14 does as well.
    const std::map<int, HRESULT> mapped = {{0, S_OK}, {10, TYPE_E_BUFFERTOOSMALL}, {11, E_UNEXPECTED}};
    for (int code = -1; code <= 23; ++code)
    {
        EXPECT_EQ(Com::Guard({}, [&] { return static_cast<EErrorCode>(code); }),
                  mapped.contains(code) ? mapped.at(code) : E_FAIL)
            << code;
    }

    const CLogCapture log;
    EXPECT_EQ(Com::Guard({}, []() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(Com::Guard({}, []() -> HRESULT { throw std::length_error("too long"); }), E_FAIL);
    // Not derived from std::exception, so only a handler for everything catches it.
    EXPECT_EQ(Com::Guard({}, []() -> HRESULT { throw 1; }), E_FAIL);
    EXPECT_TRUE(log.Has(L"too long"));
}

using DualInterfaces = LoadedProduct;

TEST_F(DualInterfaces, AreAnsweredAndDescribedByEachObject)
{
    const std::pair<ComPtr<IDispatch>, IID> objects[] = {
        {OpenSetting(GlobalStore(), kSet_RenderState), IID_ICVSetting},
        {GlobalStore(), IID_ICVStore},
        {Profile(m_Tree.DefaultProfile()), IID_ICVProfile},
        {Application(m_Tree.DefaultApplication()), IID_ICVApplication},
    };
    for (const auto& [object, iid] : objects)
    {
        EXPECT_EQ(Query(object.Get(), iid), object.Get());
        EXPECT_EQ(Query(object.Get(), IID_IDispatch), object.Get());
        // Starts non-null to show that a refused query clears it.
        void* other = object.Get();
        EXPECT_EQ(object->QueryInterface(IID_ICVControl, &other), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(object->QueryInterface(iid, nullptr), E_POINTER);

        EXPECT_EQ(Get(object, &IDispatch::GetTypeInfoCount), 1U);
        ComPtr<ITypeInfo> info;
        // There is one type description, at index 0, so 1 is already out of range.
        EXPECT_EQ(object->GetTypeInfo(1, 0, info.GetAddressOf()), DISP_E_BADINDEX);
        ASSERT_EQ(object->GetTypeInfo(0, 0, info.GetAddressOf()), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->guid, iid);
        info->ReleaseTypeAttr(attributes);
    }
}

TEST_F(DualInterfaces, CanBeCalledByNameInAnyLanguage)
{
    constexpr LCID kGerman = 0x407;
    const ComPtr<ICVSetting> setting = OpenSetting(GlobalStore(), kSet_CompressorBandNbr);
    // Looks the name up first and returns that error, so an unknown method never reaches Invoke.
    // The name is taken by value because GetIDsOfNames wants a writable string.
    const auto call = [&](std::wstring method, VARIANT argument, EXCEPINFO* exception = nullptr) {
        LPOLESTR name = method.data();
        DISPID id = 0;
        RETURN_IF_FAILED(setting->GetIDsOfNames(IID_NULL, &name, 1, kGerman, &id));
        DISPPARAMS arguments = {&argument, nullptr, 1, 0};
        return setting->Invoke(id, IID_NULL, kGerman, DISPATCH_METHOD, &arguments, nullptr, exception, nullptr);
    };
    // A 16-bit integer, which Invoke has to convert to the type of the method's parameter.
    VARIANT four = {};
    four.vt = VT_I2;
    four.iVal = 4;

    EXPECT_EQ(call(L"setlongsetting", four), S_OK);
    EXPECT_EQ(m_Tree.GlobalStore().GetDword(L"kSet_CompressorBandNbr"), 4U);

    EXCEPINFO exception = {};
    // The method's own failure does not come back directly: Invoke reports an exception and puts
    // E_UNEXPECTED into scode.
    EXPECT_EQ(call(L"SetFloatSetting", four, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_UNEXPECTED);
    EXPECT_EQ(call(L"SetDoubleSetting", four), DISP_E_UNKNOWNNAME);
}

} // namespace
} // namespace Testing
