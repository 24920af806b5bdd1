#include "persistence/engine/product_mutex.h"

#include <sddl.h>

namespace AudioGraphSettings::Registry
{
namespace
{

DECLARE_UNIQUE_RESOURCE(CLocalMemory, HLOCAL, LocalFree);

constexpr DWORD kLongestWaitMs = 500;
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

CProductMutex::CProductMutex(const std::wstring& purpose, const std::wstring& productId)
{
    CLocalMemory descriptor;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kDescriptor, SDDL_REVISION_1, descriptor.Put(), nullptr))
    {
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
        m_Mutex.Reset(CreateMutexExW(&attributes, GetName(purpose, productId).c_str(), 0, kAccess));
    }
}

bool CProductMutex::Take()
{
    if (!m_Mutex || m_HoldingThread == GetCurrentThreadId())
    {
        return false;
    }
    const DWORD result = WaitForSingleObject(m_Mutex.Get(), m_HolderIsStuck ? 0 : kLongestWaitMs);
    m_HolderIsStuck = result == WAIT_TIMEOUT;
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
    {
        return false;
    }
    m_HoldingThread = GetCurrentThreadId();
    return true;
}

} // namespace AudioGraphSettings::Registry
