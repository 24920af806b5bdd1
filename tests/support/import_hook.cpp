#include "tests/support/import_hook.h"

#include "tests/support/module_image.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <map>
#include <ranges>

namespace Testing
{
namespace
{

// The entries of the import table through which the module calls each function.
std::map<std::string, std::vector<void**>> FindSlots(HMODULE module)
{
    std::map<std::string, std::vector<void**>> slots;
    for (const auto* library = ImageDirectory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
         library->Name != 0; ++library)
    {
        void** slot = InImage<void*>(module, library->FirstThunk);
        for (const auto* entry = InImage<ULONGLONG>(module, library->OriginalFirstThunk); *entry != 0; ++entry, ++slot)
        {
            if (!IMAGE_SNAP_BY_ORDINAL(*entry))
            {
                slots[InImage<char>(module, *entry + sizeof(WORD))].push_back(slot);
            }
        }
    }
    return slots;
}

void Patch(const std::vector<void**>& slots, void* target)
{
    for (void** slot : slots)
    {
        DWORD protection = 0;
        VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
        InterlockedExchangePointer(slot, target);
        VirtualProtect(slot, sizeof(*slot), protection, &protection);
    }
}

} // namespace

std::vector<std::string> ImportsOf(HMODULE module)
{
    const auto slots = FindSlots(module);
    const auto names = std::views::keys(slots);
    return {names.begin(), names.end()};
}

Detail::CDetouredCall::CDetouredCall(Detour& detour) : m_Detour(detour)
{
    const DWORD lastError = GetLastError();
    const bool nested = TlsGetValue(detour.insideSlot) != nullptr;
    SetLastError(lastError);
    if (nested)
    {
        return;
    }

    // Counted before the look, so that a hook which is ending either waits for this call or is not seen by it.
    ++detour.callsInside;
    m_Replacement = detour.replacement;
    if (m_Replacement)
    {
        TlsSetValue(detour.insideSlot, this);
    }
    else
    {
        --detour.callsInside;
    }
}

Detail::CDetouredCall::~CDetouredCall()
{
    if (m_Replacement)
    {
        TlsSetValue(m_Detour.insideSlot, nullptr);
        --m_Detour.callsInside;
    }
}

void CImportHook::Install(HMODULE module, const char* name, Detail::Detour& detour, void* entry)
{
    ASSERT_NE(module, nullptr) << "no module to hook " << name << " in";
    ASSERT_EQ(detour.replacement.load(), nullptr) << "this IMPORT(" << name << ") already serves a hook";
    m_Slots = FindSlots(module)[name];
    ASSERT_FALSE(m_Slots.empty()) << "the module does not import " << name;

    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(module), &m_Module);
    m_Detour = &detour;
    // Not the function's own address: that may be a thunk, which jumps through the very slot that is patched.
    detour.original = *m_Slots.front();
    detour.replacement = m_Replacement.get();
    Patch(m_Slots, entry);
}

CImportHook::~CImportHook()
{
    if (m_Detour)
    {
        m_Detour->replacement = nullptr;
        Patch(m_Slots, m_Detour->original);
        const bool left = WaitUntil([this] { return m_Detour->callsInside == 0; });
        EXPECT_TRUE(left) << "a thread is still inside the hook";
        if (!left)
        {
            // That call may yet come back through its replacement, and through the module.
            m_Detour->stranded.push_back(std::move(m_Replacement));
            return;
        }
        FreeLibrary(m_Module);
    }
}

} // namespace Testing
