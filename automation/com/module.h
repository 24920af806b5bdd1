#pragma once

#include <windows.h>

#include <string>

// The library as a loaded module. Any thread may call these.
namespace Com::Module
{

HMODULE GetHandle();

// Empty on failure, with the thread's last error set.
std::wstring GetPath();

// Every object of the library holds one lock, as does every IClassFactory::LockServer.
void Lock();
void Unlock();
bool IsLocked();

// Keeps the library loaded until the process ends. Its threads may outlive the objects that started them.
void Pin();

} // namespace Com::Module
