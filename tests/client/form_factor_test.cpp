#include "tests/client/control_fixture.h"

namespace Testing
{
namespace
{

constexpr CLSID kPolicyClass = {0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
constexpr IID kPolicyInterface = {0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

// Stands in for the audio policy configuration object of Windows. Its table is written out, as a C program would do
// it, so that a call of any other entry shows.
struct Policy
{
    static HRESULT QueryInterface(Policy* self, REFIID iid, void** object)
    {
        const bool known = iid == __uuidof(IUnknown) || (iid == kPolicyInterface && self->hasInterface);
        *object = known ? self : nullptr;
        self->references += known;
        return known ? S_OK : E_NOINTERFACE;
    }

    static ULONG AddRef(Policy* self) { return ++self->references; }
    static ULONG Release(Policy* self) { return --self->references; }

    static HRESULT Read(Policy* self, LPCWSTR endpoint, BOOL effectsStore, const PROPERTYKEY* key, PROPVARIANT* value)
    {
        *value = self->Property(endpoint, effectsStore, *key);
        return self->answer;
    }

    static HRESULT Write(Policy* self, LPCWSTR endpoint, BOOL effectsStore, const PROPERTYKEY* key, PROPVARIANT* value)
    {
        self->Property(endpoint, effectsStore, *key) = *value;
        return self->answer;
    }

    PROPVARIANT& Property(LPCWSTR endpoint, BOOL effectsStore, const PROPERTYKEY& key)
    {
        EXPECT_TRUE(hasInterface);
        EXPECT_EQ(effectsStore, TRUE);
        EXPECT_EQ(GuidText(key.fmtid), L"{5C0B7E52-93D4-4A6F-B187-2E6AD940C31F}");
        EXPECT_EQ(key.pid, 1u);
        return properties[endpoint];
    }

    struct Table
    {
        decltype(&QueryInterface) queryInterface = QueryInterface;
        decltype(&AddRef) addRef = AddRef;
        decltype(&Release) release = Release;
        void* others[8] = {};
        decltype(&Read) read = Read;
        decltype(&Write) write = Write;
    };

    const Table* table = &entries;
    const Table entries;
    ULONG references = 0;
    bool hasInterface = true;
    HRESULT answer = S_OK;
    std::map<std::wstring, PROPVARIANT> properties;
};

// The fixture is the policy object's class factory. The control is not initialised.
class FormFactor : public testing::Test, public IClassFactory
{
protected:
    FormFactor()
    {
        EXPECT_EQ(CoRegisterClassObject(kPolicyClass, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_Cookie), S_OK);
    }

    ~FormFactor() override
    {
        CoRevokeClassObject(m_Cookie);
        EXPECT_EQ(m_Policy.references, 0u);
    }

    EAudioGraphFormFactorOverride Read()
    {
        return Get(m_Control, &ICVControl::GetCorvaneFormFactorOverride, m_Endpoint);
    }

    HRESULT Write(int formFactor)
    {
        return m_Control->SetCorvaneFormFactorOverride(m_Endpoint,
                                                       static_cast<EAudioGraphFormFactorOverride>(formFactor));
    }

    const CApartment m_Apartment;
    const ComPtr<ICVControl> m_Control = CreateControl();
    const CBstr m_Endpoint{L"{0.0.0.00000000}.{endpoint}"};
    Policy m_Policy;
    PROPVARIANT& m_Stored = m_Policy.properties[*m_Endpoint.Text()];
    std::function<HRESULT(REFIID)> m_Refusal = [](REFIID) { return S_OK; };

private:
    IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object =
            iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }

    IFACEMETHODIMP_(ULONG) AddRef() override { return 2; }
    IFACEMETHODIMP_(ULONG) Release() override { return 1; }
    IFACEMETHODIMP LockServer(BOOL) override { return S_OK; }

    IFACEMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** object) override
    {
        const HRESULT refusal = m_Refusal(iid);
        return FAILED(refusal) ? refusal : Policy::QueryInterface(&m_Policy, iid, object);
    }

    DWORD m_Cookie = 0;
};

TEST_F(FormFactor, IsKeptForEachEndpointByEitherControl)
{
    const ComPtr<ICVSimpleControl> simple = CreateSimpleControl();
    const CBstr other(L"other");

    EXPECT_EQ(Write(kFormFact_HifiSpeakers), S_OK);
    EXPECT_EQ(simple->SetCorvaneFormFactorOverride(other, kFormFact_Headphones), S_OK);

    EXPECT_EQ(m_Stored.vt, VT_UI4);
    EXPECT_EQ(m_Stored.ulVal, 10u);
    EXPECT_EQ(Read(), kFormFact_HifiSpeakers);
    EXPECT_EQ(Get(simple, &ICVSimpleControl::GetCorvaneFormFactorOverride, other), kFormFact_Headphones);
}

TEST_F(FormFactor, AnUnknownNumberIsWrittenAsItIsAndReadsAsOthers)
{
    for (const int number : {11, 1000, -1})
    {
        EXPECT_EQ(Write(number), S_OK);
        EXPECT_EQ(m_Stored.lVal, number);
        EXPECT_EQ(Read(), kFormFact_Others);
    }
}

TEST_F(FormFactor, OnlyA32BitIntegerIsTaken)
{
    m_Stored.ulVal = kFormFact_SPDIF;
    for (const VARTYPE type : {VT_UI4, VT_I4, VT_UINT, VT_INT})
    {
        m_Stored.vt = type;
        EXPECT_EQ(Read(), kFormFact_SPDIF) << type;
    }
    for (const VARTYPE type : {VT_EMPTY, VT_UI1, VT_UI2, VT_BOOL, VT_R4, VT_UI8, VT_ERROR})
    {
        m_Stored.vt = type;
        EXPECT_EQ(Read(), kFormFact_Others) << type;
    }
}

TEST_F(FormFactor, AFailureIsReturnedByAWriteAndReadsAsOthers)
{
    m_Policy.answer = E_ACCESSDENIED;
    EXPECT_EQ(Write(kFormFact_LineIn), E_ACCESSDENIED);
    EXPECT_EQ(Read(), kFormFact_Others);

    m_Policy.answer = S_FALSE;
    EAudioGraphFormFactorOverride formFactor = {};
    EXPECT_EQ(m_Control->GetCorvaneFormFactorOverride(m_Endpoint, &formFactor), S_FALSE);
    EXPECT_EQ(formFactor, kFormFact_LineIn);

    m_Refusal = [](REFIID) { return E_OUTOFMEMORY; };
    EXPECT_EQ(Write(kFormFact_LineIn), E_OUTOFMEMORY);
    EXPECT_EQ(Read(), kFormFact_Others);
}

TEST_F(FormFactor, AnObjectThatIsOnlyMadeAsIUnknownIsCalledOnlyIfItHasTheInterface)
{
    m_Refusal = [](REFIID iid) { return iid == __uuidof(IUnknown) ? S_OK : E_NOINTERFACE; };
    EXPECT_EQ(Write(kFormFact_LineIn), S_OK);
    EXPECT_EQ(Read(), kFormFact_LineIn);

    m_Policy.hasInterface = false;
    EXPECT_EQ(Write(kFormFact_LineOut), E_NOINTERFACE);
    EXPECT_EQ(Read(), kFormFact_Others);
}

} // namespace
} // namespace Testing
