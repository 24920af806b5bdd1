#include "persistence/engine/product_mutex.h"

#include "foundation/error.h"
#include "foundation/no_destructor.h"

#include <sddl.h>

#include <map>

namespace AudioGraphSettings::Registry
{
namespace
{

DECLARE_UNIQUE_RESOURCE(CLocalMemory, HLOCAL, LocalFree);

constexpr DWORD kAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// kAccess for the system and for everybody whom the keys' descriptor admits. That one lacks SYNCHRONIZE.
constexpr wchar_t kDescriptor[] = L"D:(A;;0x100001;;;IU)(A;;0x100001;;;LS)(A;;0x100001;;;BA)(A;;0x100001;;;SY)"
                                  L"(A;;0x100001;;;S-1-15-2-1)";

} // namespace

CProductMutex::CHold::~CHold()
{
    if (m_Taken)
    {
        m_Mutex.m_HoldingThread = 0;
        ReleaseMutex(m_Mutex.m_Mutex.Get());
    }
}

std::wstring CProductMutex::GetName(const std::wstring& purpose, const std::wstring& productId)
{
    // The names of keys ignore case, and the names of mutexes do not.
    std::wstring product = productId;
    const int length = static_cast<int>(product.size());
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, productId.data(), length, product.data(), length);

    // Global, since the owner of a stream is a service in another session.
    return L"Global\\CorvaneFXB." + purpose + L'.' + product;
}

CProductMutex::CProductMutex(const std::wstring& purpose, const std::wstring& productId, const char* recordedAs)
    : m_Name(GetName(purpose, productId)), m_RecordedAs(recordedAs), m_State(GetState(m_Name))
{
    std::ignore = Open();
}

// Kept for the life of the process, as there are few names: a product has two.
CProductMutex::NameState& CProductMutex::GetState(const std::wstring& name)
{
    static CNoDestructor<CCriticalSection> lock;
    static CNoDestructor<std::map<std::wstring, NameState>> states;
    const CScopedLock scoped(*lock);
    return (*states)[name];
}

bool CProductMutex::Take()
{
    if (m_HoldingThread == GetCurrentThreadId())
    {
        return false;
    }
    const HANDLE mutex = Open();
    if (!mutex)
    {
        return false;
    }

    const DWORD result = WaitForSingleObject(mutex, m_State.holderStalled ? 0 : kLongestWaitMs);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
    {
        m_State.holderStalled = false;
        m_State.goingWithout = false;
        m_HoldingThread = GetCurrentThreadId();
        return true;
    }
    if (result == WAIT_TIMEOUT)
    {
        // The system has a text for this code on every version, and none for WAIT_TIMEOUT under Wine.
        m_State.holderStalled = true;
        GoWithout(ERROR_TIMEOUT, "WaitForSingleObject");
    }
    else
    {
        GoWithout(GetLastError(), "WaitForSingleObject");
    }
    return false;
}

// A peer may have made the name first as another kind of object, or with a descriptor that refuses us.
HANDLE CProductMutex::Open()
{
    const CScopedLock lock(m_Opening);
    if (m_Mutex)
    {
        return m_Mutex.Get();
    }
    CLocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDescriptor, SDDL_REVISION_1, descriptor.Put(), nullptr))
    {
        GoWithout(GetLastError(), "ConvertStringSecurityDescriptorToSecurityDescriptorW");
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
    m_Mutex.Reset(CreateMutexExW(&attributes, m_Name.c_str(), 0, kAccess));
    if (!m_Mutex)
    {
        GoWithout(GetLastError(), "CreateMutexExW");
    }
    return m_Mutex.Get();
}

void CProductMutex::GoWithout(DWORD error, const char* failingCall)
{
    if (!m_State.goingWithout.exchange(true))
    {
        std::ignore = Common::Error::ReportSystemError(m_RecordedAs, error, failingCall);
    }
}

} // namespace AudioGraphSettings::Registry
