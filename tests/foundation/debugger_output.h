#pragma once

#include "tests/support/import_hook.h"
#include "tests/support/journal.h"

#include <string>

namespace Testing
{

// What the test program sends to the debugger while this lives.
struct DebuggerOutput
{
    CJournal<std::wstring> wide;
    CJournal<std::string> narrow;
    CImportHook wideHook{IMPORT(OutputDebugStringW), [this](auto, LPCWSTR line) { wide.Add(line); }};
    CImportHook narrowHook{IMPORT(OutputDebugStringA), [this](auto, LPCSTR line) { narrow.Add(line); }};
};

} // namespace Testing
