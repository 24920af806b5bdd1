#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Names an imported function for CImportHook. Each place where this stands serves one hook at a time.
#define IMPORT(function) ::Testing::Detail::NameImport<decltype(function)>(#function, [] {})

namespace Testing
{
namespace Detail
{

template <class Function, class Place>
struct Import
{
    const char* name;
};

template <class Function, class Place>
Import<Function, Place> NameImport(const char* name, Place)
{
    return {name};
}

// Outlives its hook, because optimised code may keep an address that it read from the import table.
struct Detour
{
    void* original = nullptr;
    std::atomic<void*> replacement = nullptr;
    std::atomic<int> callsInside = 0;
    DWORD insideSlot = TlsAlloc();               // Set on a thread while it runs the replacement.
    std::vector<std::shared_ptr<void>> stranded; // Replacements that a call was still inside when their hook ended.
};

// One call that arrived at a detour.
class CDetouredCall
{
public:
    explicit CDetouredCall(Detour& detour);
    ~CDetouredCall();
    CDetouredCall(const CDetouredCall&) = delete;
    CDetouredCall& operator=(const CDetouredCall&) = delete;

    // Null if the call goes straight to the original.
    void* Replacement() const { return m_Replacement; }

private:
    Detour& m_Detour;
    void* m_Replacement = nullptr;
};

} // namespace Detail

// The functions that the module imports by name.
std::vector<std::string> ImportsOf(HMODULE module);

// Redirects a module's calls of an imported function, on all threads, for as long as it lives. The replacement gets
// the original function, then the arguments:
//
//     const CImportHook hook(IMPORT(RegSetValueExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
//         return name == failing ? ERROR_ACCESS_DENIED : original(key, name, rest...);
//     });
//
// Calls that the replacement itself causes are not redirected, so it may use the fixtures and the library. The
// destructor waits for the calls that are inside: stop a thread that blocks in the function before that. A replacement
// that a call is still inside at the deadline is kept, with what it owns; what it only refers to may be gone by the
// time that call comes out.
class CImportHook
{
public:
    // In the test program, with all that is linked into it.
    template <class Import, class Replacement>
    CImportHook(Import import, Replacement replacement)
        : CImportHook(GetModuleHandleW(nullptr), import, std::move(replacement))
    {
    }

    template <class Result, class... Parameters, class Place, class Replacement>
    CImportHook(HMODULE module, Detail::Import<Result(Parameters...), Place> import, Replacement replacement)
    {
        using Original = Result (*)(Parameters...);
        using Function = std::function<Result(Original, Parameters...)>;

        static Detail::Detour detour;
        const Original entry = [](Parameters... arguments) -> Result {
            const Detail::CDetouredCall call(detour);
            const auto original = reinterpret_cast<Original>(detour.original);
            const auto* function = static_cast<Function*>(call.Replacement());
            return function ? (*function)(original, arguments...) : original(arguments...);
        };
        m_Replacement = std::make_shared<Function>(std::move(replacement));
        Install(module, import.name, detour, reinterpret_cast<void*>(entry));
    }

    ~CImportHook();
    CImportHook(const CImportHook&) = delete;
    CImportHook& operator=(const CImportHook&) = delete;

private:
    void Install(HMODULE module, const char* name, Detail::Detour& detour, void* entry);

    std::shared_ptr<void> m_Replacement;
    Detail::Detour* m_Detour = nullptr;
    HMODULE m_Module = nullptr; // Kept loaded.
    std::vector<void**> m_Slots;
};

// A replacement that only answers: CImportHook hook(IMPORT(CreateEventW), Returning(nullptr, ERROR_OUTOFMEMORY)).
template <class Result>
auto Returning(Result result, DWORD lastError = ERROR_SUCCESS)
{
    return [=](auto...) {
        SetLastError(lastError);
        return result;
    };
}

} // namespace Testing
