#pragma once

#include <windows.h>

// Reads the tables of a loaded module.
namespace Testing
{

template <class T>
T* InImage(HMODULE module, ULONGLONG offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

// The start of a table such as IMAGE_DIRECTORY_ENTRY_IMPORT.
template <class T>
const T* ImageDirectory(HMODULE module, int entry)
{
    const auto* headers = InImage<IMAGE_NT_HEADERS>(module, InImage<IMAGE_DOS_HEADER>(module, 0)->e_lfanew);
    return InImage<T>(module, headers->OptionalHeader.DataDirectory[entry].VirtualAddress);
}

} // namespace Testing
