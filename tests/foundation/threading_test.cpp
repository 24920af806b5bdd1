#include "foundation/client_list.h"
#include "foundation/critical_section.h"
#include "foundation/thread.h"

#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <future>

namespace Testing
{
namespace
{

using testing::ElementsAre;

bool IsFreeForOtherThreads(CCriticalSection& lock)
{
    const auto probe = [&] {
        const bool taken = lock.TryLock();
        if (taken)
        {
            lock.Unlock();
        }
        return taken;
    };
    return std::async(std::launch::async, probe).get();
}

DWORD ExitCodeOf(const CHandle& thread)
{
    DWORD exitCode = 0;
    EXPECT_TRUE(WaitForHandle(thread.Get()) && GetExitCodeThread(thread.Get(), &exitCode));
    return exitCode;
}

TEST(CriticalSection, IsHeldUntilItsLastRelease)
{
    CCriticalSection lock;
    {
        const CScopedLock outer(lock);
        ASSERT_TRUE(lock.TryLock());
        lock.Unlock();
        EXPECT_FALSE(IsFreeForOtherThreads(lock));
    }
    EXPECT_TRUE(IsFreeForOtherThreads(lock));
}

TEST(ClientList, VisitsInOrderUnderItsLockAndRemovesEveryEntryOfAClient)
{
    char a = 'a';
    char b = 'b';
    CClientList<char> clients;
    const auto walk = [&] {
        std::string visited;
        clients.ForEach([&](char client) {
            visited += client;
            EXPECT_FALSE(IsFreeForOtherThreads(clients.GetLock()));
        });
        return visited;
    };

    for (char* client : {&b, &a, &b})
    {
        clients.Add(client);
    }
    EXPECT_EQ(walk(), "bab");
    clients.Remove(&b);
    EXPECT_EQ(walk(), "a");
    clients.Clear();
    EXPECT_EQ(walk(), "");
}

TEST(ClientList, MayBeChangedByAVisit)
{
    char names[] = "abcd";
    CClientList<char> clients;
    for (const int index : {0, 1, 2})
    {
        clients.Add(&names[index]);
    }

    std::string visited;
    const auto visit = [&](char& client) {
        visited += client;
        if (client == 'a')
        {
            clients.Remove(&client);
            clients.Remove(&names[1]);
            clients.Add(&names[3]);
        }
    };
    clients.ForEach(visit);
    visited += ' ';
    clients.ForEach(visit);
    EXPECT_EQ(visited, "ac cd");
}

TEST(Thread, JoinWaitsForTheBodyAndForWhatItCaptured)
{
    CJournal<std::string> journal;
    CThread thread;
    const auto release = [&](void*) { journal.Add(thread.IsCurrent() ? "released there" : "released here"); };
    const CSignal joining;
    const CImportHook hook(IMPORT(WaitForSingleObject), [&](auto original, HANDLE handle, DWORD timeout) {
        if (timeout == INFINITE)
        {
            joining.Set();
        }
        return original(handle, timeout);
    });

    ASSERT_EQ(thread.Start("Owner",
                           [&, captured = std::shared_ptr<void>(nullptr, release)] {
                               journal.Add(joining.Wait() ? "ran" : "never joined");
                               return 0;
                           }),
              kErr_None);
    EXPECT_FALSE(thread.IsCurrent());
    thread.Join();
    EXPECT_THAT(journal.Entries(), ElementsAre("ran", "released there"));
}

TEST(Thread, MayBeDestroyedByItsOwnBody)
{
    const CSignal started;
    const CSignal survived;
    auto thread = std::make_unique<CThread>();
    const auto body = [&] {
        EXPECT_TRUE(started.Wait());
        thread.reset();
        survived.Set();
        return 0;
    };
    ASSERT_EQ(thread->Start("Owner", body), kErr_None);
    started.Set();
    EXPECT_TRUE(survived.Wait());
}

TEST(Thread, ExitsWithTheResultOfItsBodyOrTheCodeOfAnException)
{
    const CLogCapture log;
    CThread thread;
    ASSERT_EQ(thread.Start("Owner", [] { return 42; }), kErr_None);
    EXPECT_EQ(ExitCodeOf(thread.Detach()), 42u);
    ASSERT_EQ(thread.Start("Owner", []() -> DWORD { throw std::bad_alloc(); }), kErr_None);
    EXPECT_EQ(ExitCodeOf(thread.Detach()), DWORD{kErr_OutOfMemory});
    EXPECT_THAT(log.Entries(), ElementsAre(L"Error 1 (out of memory) in function Owner"));
}

TEST(Thread, AThreadOrEventThatCannotBeMadeIsRecordedUnderItsOwner)
{
    const CLogCapture log;
    const auto captured = std::make_shared<int>();
    CThread thread;
    CHandle event;
    {
        const CImportHook noThreads(IMPORT(CreateThread), Returning(nullptr, ERROR_NOT_ENOUGH_MEMORY));
        const CImportHook noEvents(IMPORT(CreateEventW), Returning(nullptr, ERROR_NO_SYSTEM_RESOURCES));
        EXPECT_EQ(thread.Start("Owner", [captured] { return 0; }), kErr_SystemError);
        EXPECT_EQ(MakeEvent("Owner", EEventReset::Manual, event), kErr_SystemError);
    }
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_EQ(thread.GetHandle(), nullptr);
    EXPECT_TRUE(log.Has(L"Error 2 in function Owner: CreateThread raised error 8: "));
    EXPECT_TRUE(log.Has(L"Error 2 in function Owner: CreateEventW raised error 1450: "));
}

TEST(Thread, OnlyAManualEventStaysSignalled)
{
    for (const EEventReset reset : {EEventReset::Automatic, EEventReset::Manual})
    {
        CHandle event;
        ASSERT_EQ(MakeEvent("Owner", reset, event), kErr_None);
        EXPECT_FALSE(IsSignalled(event));
        SetEvent(event.Get());
        EXPECT_TRUE(IsSignalled(event));
        EXPECT_EQ(IsSignalled(event), reset == EEventReset::Manual);
    }
}

} // namespace
} // namespace Testing
