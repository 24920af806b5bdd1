/*
 * Runs the test program again as a child process that plays one named role. Constructing a CRole
 * enters its body in a shared table; CChildProcess passes the role's name and arguments on the
 * command line, and PlayIfAsked finds the body there in the child. Each role must therefore be
 * constructed before PlayIfAsked is called.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace Testing
{
namespace
{

constexpr wchar_t kRoleOption[] = L"--role";

std::map<std::wstring, CRole::Body>& Roles()
{
    // Made on first use, so roles constructed during start-up can register from any source file,
    // whatever the order.
    static std::map<std::wstring, CRole::Body> roles;
    return roles;
}

// The C runtime takes backslashes as they are, except before a quotation mark.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument)
    {
        // The run before a quotation mark is already copied once, so one backslash and a mark come
        // out as three and a mark, which parse back to the original.
        quoted.append(character == L'"' ? backslashes + 1 : 0, L'\\') += character;
        backslashes = character == L'\\' ? backslashes + 1 : 0;
    }
    // A run at the end is doubled too, or it would escape the closing mark.
    return quoted.append(backslashes, L'\\') + L'"';
}

} // namespace

CRole::CRole(const wchar_t* name, Body body) : m_Name(name)
{
    if (!Roles().emplace(name, body).second)
    {
        std::fprintf(stderr, "Two roles are named %ls\n", name);
        std::abort();
    }
}

std::optional<int> CRole::PlayIfAsked(const Arguments& commandLine)
{
    if (commandLine.size() < 3 || commandLine[1] != kRoleOption)
    {
        return std::nullopt;
    }
    Roles().at(commandLine[2])(Arguments(commandLine.begin() + 3, commandLine.end()));
    return testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS;
}

CChildProcess::CChildProcess(const CRole& role, const Arguments& arguments) : m_Job(CreateJobObjectW(nullptr, nullptr))
{
    wchar_t program[1024] = {};
    GetModuleFileNameW(nullptr, program, ARRAYSIZE(program));
    std::wstring commandLine = Quoted(program) + L' ' + kRoleOption + L' ' + role.Name();
    for (const std::wstring& argument : arguments)
    {
        commandLine += L' ' + Quoted(argument);
    }

    // The job ends the child if the test crashes.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    EXPECT_TRUE(SetInformationJobObject(m_Job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)));

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    EXPECT_TRUE(CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &m_Process));
    // The child is still suspended, so it runs none of its code outside the job.
    EXPECT_TRUE(AssignProcessToJobObject(m_Job, m_Process.hProcess));
    ResumeThread(m_Process.hThread);
}

CChildProcess::~CChildProcess()
{
    Kill();
    CloseHandle(m_Process.hThread);
    CloseHandle(m_Process.hProcess);
    CloseHandle(m_Job);
}

std::optional<DWORD> CChildProcess::Wait(std::chrono::milliseconds deadline) const
{
    DWORD exitCode = 0;
    if (!WaitForHandle(m_Process.hProcess, deadline) || !GetExitCodeProcess(m_Process.hProcess, &exitCode))
    {
        return std::nullopt;
    }
    return exitCode;
}

void CChildProcess::Kill() const
{
    // The call can return before the process has ended, hence the wait. A child that has already
    // exited keeps its exit code.
    TerminateProcess(m_Process.hProcess, ERROR_PROCESS_ABORTED);
    EXPECT_TRUE(WaitForHandle(m_Process.hProcess));
}

} // namespace Testing
