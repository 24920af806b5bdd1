#include "foundation/thread.h"

#include <memory>

namespace
{

struct Launch
{
    const char* owner;
    std::function<DWORD()> body;
};

DWORD WINAPI RunThread(void* parameter)
{
    const std::unique_ptr<Launch> launch(static_cast<Launch*>(parameter));
    DWORD exitCode = 0;
    const EErrorCode thrown = Common::Error::ContainExceptions(launch->owner, [&] { exitCode = launch->body(); });
    return thrown == kErr_None ? exitCode : static_cast<DWORD>(thrown);
}

} // namespace

EErrorCode CThread::Start(const char* owner, std::function<DWORD()> body, std::size_t stackSize)
{
    auto launch = std::make_unique<Launch>(Launch{owner, std::move(body)});

    // Suspended, so that the body finds this object complete.
    CHandle thread(CreateThread(nullptr, stackSize, RunThread, launch.get(),
                                CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &m_Id));
    if (!thread)
    {
        return Common::Error::ReportSystemError(owner, GetLastError(), "CreateThread");
    }
    std::ignore = launch.release();
    m_Handle = std::move(thread);
    ResumeThread(m_Handle.Get());
    return kErr_None;
}

void CThread::Join()
{
    if (m_Handle && !IsCurrent())
    {
        WaitForSingleObject(m_Handle.Get(), INFINITE);
    }
    m_Handle.Reset();
}

EErrorCode MakeEvent(const char* owner, EEventReset reset, CHandle& event)
{
    CHandle made(CreateEventW(nullptr, reset == EEventReset::Manual, FALSE, nullptr));
    if (!made)
    {
        return Common::Error::ReportSystemError(owner, GetLastError(), "CreateEventW");
    }
    event = std::move(made);
    return kErr_None;
}
