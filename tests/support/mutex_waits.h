#pragma once

#include "tests/support/import_hook.h"
#include "tests/support/journal.h"

#include <winternl.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Testing
{

// Whether the object has that name, whatever the folder of named objects is called.
inline bool HasName(HANDLE handle, std::wstring name)
{
    constexpr auto kNameInformation = static_cast<OBJECT_INFORMATION_CLASS>(1);
    alignas(UNICODE_STRING) std::byte buffer[1024] = {};
    const auto* found = reinterpret_cast<const UNICODE_STRING*>(buffer);
    name.erase(0, name.find(L'\\'));
    return NT_SUCCESS(NtQueryObject(handle, kNameInformation, buffer, sizeof(buffer), nullptr)) && found->Buffer &&
           std::wstring_view(found->Buffer, found->Length / sizeof(wchar_t)).ends_with(name);
}

// The waits of any thread for the object of that name while this lives, and what each asked for. None lasts longer
// than 100 ms, so that a test need not wait as long as the library would for a holder that never lets go. Waits for
// other objects go by untouched. One at a time.
//
// GoogleTest must not be called while this lives: its first trace or failure on a thread starts a thread of its own,
// which waits in WaitForSingleObject until that thread ends, and so would never leave the hook.
class CMutexWaits
{
public:
    struct Wait
    {
        DWORD milliseconds;
        bool ranOut;
    };

    explicit CMutexWaits(std::wstring name)
        : m_Hook(IMPORT(WaitForSingleObject),
                 [name = std::move(name), waits = m_Waits](auto original, HANDLE handle, DWORD milliseconds) {
                     if (!HasName(handle, name))
                     {
                         return original(handle, milliseconds);
                     }
                     const DWORD result = original(handle, std::min<DWORD>(milliseconds, 100));
                     waits->Add({milliseconds, result == WAIT_TIMEOUT});
                     return result;
                 })
    {
    }

    // Empties the journal.
    std::vector<Wait> Take() { return m_Waits->Take(); }

private:
    const std::shared_ptr<CJournal<Wait>> m_Waits = std::make_shared<CJournal<Wait>>();
    const CImportHook m_Hook;
};

} // namespace Testing
