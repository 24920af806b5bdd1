#include "persistence/engine/store_changes.h"

#include "persistence/engine/product_mutex.h"

#include <sddl.h>

namespace AudioGraphSettings::Registry
{
namespace
{

DECLARE_UNIQUE_RESOURCE(CLocalMemory, HLOCAL, LocalFree);

constexpr DWORD kAccess = FILE_MAP_READ | FILE_MAP_WRITE;

// kAccess for the system and for everybody whom the keys' descriptor admits.
constexpr wchar_t kDescriptor[] = L"D:(A;;0x6;;;IU)(A;;0x6;;;LS)(A;;0x6;;;BA)(A;;0x6;;;SY)(A;;0x6;;;S-1-15-2-1)";

// Other processes change the numbers at the same time, which only atomics that take no lock survive.
static_assert(std::atomic_ref<std::int64_t>::is_always_lock_free);

std::int64_t Load(std::int64_t& shared)
{
    return std::atomic_ref(shared).load();
}

// A change that went without the mutex may come to its slot after a later one.
void RaiseTo(std::int64_t& shared, std::int64_t count)
{
    std::atomic_ref slot(shared);
    std::int64_t seen = slot.load();
    while (seen < count && !slot.compare_exchange_weak(seen, count))
    {
    }
}

} // namespace

struct CStoreChanges::Shared
{
    std::int64_t count;                  // Of the changes so far.
    std::int64_t lastOfAny;              // The count at the last change that may have changed any setting.
    std::int64_t last[kSet_NumSettings]; // The count at the last change of each setting.
};

CStoreChanges::CStoreChanges(const std::wstring& productId) : m_Name(CProductMutex::GetName(L"Changes", productId)) {}

void CStoreChanges::Count(EAudioGraphSetting changed)
{
    Shared* const shared = Open(false);
    if (!shared)
    {
        return;
    }
    const std::int64_t count = std::atomic_ref(shared->count).fetch_add(1) + 1;
    RaiseTo(changed < kSet_NumSettings ? shared->last[changed] : shared->lastOfAny, count);
}

std::optional<std::int64_t> CStoreChanges::Begin()
{
    Shared* const shared = Open(true);
    if (!shared)
    {
        return std::nullopt;
    }
    return Load(shared->count);
}

SettingSet CStoreChanges::ChangedSince(std::int64_t count)
{
    Shared* const shared = m_Shared;
    SettingSet changed;
    if (!shared || Load(shared->lastOfAny) > count)
    {
        return changed.set();
    }
    for (std::size_t id = 0; id < changed.size(); ++id)
    {
        changed[id] = Load(shared->last[id]) > count;
    }
    return changed;
}

// The view stays for the life of the object, so that the section does too, for the births that it has to tell.
CStoreChanges::Shared* CStoreChanges::Open(bool make)
{
    if (Shared* const shared = m_Shared)
    {
        return shared;
    }
    const CScopedLock lock(m_Opening);
    if (Shared* const shared = m_Shared)
    {
        return shared;
    }

    // Opened first, and again if another made it meanwhile: making one that is there asks for all access to it.
    CHandle section(OpenFileMappingW(kAccess, FALSE, m_Name.c_str()));
    if (!section && make)
    {
        CLocalMemory descriptor;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDescriptor, SDDL_REVISION_1, descriptor.Put(),
                                                                  nullptr))
        {
            return nullptr;
        }
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.Get(), FALSE};
        section.Reset(
            CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(Shared), m_Name.c_str()));
        if (!section)
        {
            section.Reset(OpenFileMappingW(kAccess, FALSE, m_Name.c_str()));
        }
    }
    if (!section)
    {
        return nullptr;
    }
    // One that somebody else made smaller does not map, and one whose pages are only reserved would fault.
    CMappedView view(MapViewOfFile(section.Get(), kAccess, 0, 0, sizeof(Shared)));
    MEMORY_BASIC_INFORMATION pages = {};
    if (!view || VirtualQuery(view.Get(), &pages, sizeof(pages)) != sizeof(pages) || pages.State != MEM_COMMIT ||
        pages.Protect != PAGE_READWRITE || pages.RegionSize < sizeof(Shared))
    {
        return nullptr;
    }
    m_Section = std::move(section);
    m_View = std::move(view);
    m_Shared = static_cast<Shared*>(m_View.Get());
    return m_Shared;
}

} // namespace AudioGraphSettings::Registry
