#pragma once

#include "tests/support/waiting.h"

#include <optional>
#include <string>
#include <vector>

// Defines what a second process does. It exits with 0, or with 1 if an expectation failed in it.
//
//     PROCESS_ROLE(Sender) { CSettingsRoot(arguments[0]).Send(...); }
//
//     CChildProcess sender(Sender, {tree.ProductId()});
//     EXPECT_EQ(sender.Wait(), 0u);
#define PROCESS_ROLE(Name)                                                                                             \
    static void Play##Name(const ::Testing::Arguments& arguments);                                                     \
    static const ::Testing::CRole Name(L"" #Name, Play##Name);                                                         \
    static void Play##Name([[maybe_unused]] const ::Testing::Arguments& arguments)

namespace Testing
{

using Arguments = std::vector<std::wstring>;

// Its name is unique in the test program.
class CRole
{
public:
    using Body = void (*)(const Arguments&);

    CRole(const wchar_t* name, Body body);

    const wchar_t* Name() const { return m_Name; }

    // If the command line asks for a role, plays it and gives the exit code.
    static std::optional<int> PlayIfAsked(const Arguments& commandLine);

private:
    const wchar_t* m_Name;
};

// This test program, run again in a role. Its output is the test's. It outlives neither this object nor the test.
class CChildProcess
{
public:
    explicit CChildProcess(const CRole& role, const Arguments& arguments = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // The exit code, or nothing if the process still runs at the deadline.
    [[nodiscard]] std::optional<DWORD> Wait(std::chrono::milliseconds deadline = kDeadline) const;

    // Gives it no chance to clean up, and waits until it is gone.
    void Kill() const;

private:
    HANDLE m_Job;
    PROCESS_INFORMATION m_Process = {};
};

} // namespace Testing
