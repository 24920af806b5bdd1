/*
 * Sends events through the dispatcher and reads them back from the registry keys of raw clients,
 * with no monitor involved. An event becomes a key of its own below the key of its kind, under
 * each registered client. The tests let clients come and go between sends and even during one, and
 * make key creation or memory fail. Afterwards they check that the remaining clients got the event
 * once and that the log says what it should.
 */
#include "tests/persistence/notification/events.h"
#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>

namespace Testing
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

class NotificationDispatcher : public testing::Test
{
protected:
    const CSettingsTree m_Tree;
    // Opened before the two clients below exist, so it has to find them when it sends.
    CNotificationDispatcher m_Dispatcher = OpenDispatcher(m_Tree.ProductId());
    const CRawClient m_First{m_Tree.Clients()};
    const CRawClient m_Second{m_Tree.Clients()};
    const Event m_Event = {L"ProfileAdded", kSubject};
};

PROCESS_ROLE(SenderToRawClients)
{
    SendOneOfEachKind(OpenDispatcher(arguments[0]));
}

TEST_F(NotificationDispatcher, AnotherProgramReadsEveryKindUnderEveryClient)
{
    ASSERT_EQ(CChildProcess(SenderToRawClients, {m_Tree.ProductId()}).Wait(), 0u);

    // Because both clients hold the same, it is enough to read the events of the first below.
    EXPECT_EQ(m_First.Key().Snapshot(), m_Second.Key().Snapshot());
    const CRawKey pending = m_First.Key().Open(L"StreamAdded");
    EXPECT_TRUE(pending.Open(pending.SubKeys().at(0)).IsVolatile());
    EXPECT_EQ(m_First.TakeEvents(), kOneOfEachKind);
}

TEST_F(NotificationDispatcher, AClientThatCannotTakeAnEventDoesNotStopTheOthers)
{
    // Without the key of this kind the first client has no place for the event. The second comes
    // after it and must still get its copy, with a single record in the log.
    m_First.Key().DeleteTree(L"ProfileAdded");
    const CLogCapture log;

    m_Dispatcher.ProfileAdded(kSubject);

    EXPECT_THAT(m_Second.TakeEvents(), ElementsAre(m_Event));
    EXPECT_THAT(log.Entries(),
                ElementsAre(L"Error 14 in function Win32Helper::RegistryHelper::OpenSubKey: ProfileAdded"));
}

TEST_F(NotificationDispatcher, HavingNoClientsIsNoFailureButHavingNoKeyIs)
{
    m_Tree.Clients().DeleteTree(m_First.Name());
    m_Tree.Clients().DeleteTree(m_Second.Name());
    CLogCapture log;
    m_Dispatcher.ProfileAdded(kSubject);
    EXPECT_THAT(log.Take(), IsEmpty());

    // A default-made dispatcher has no key to list clients from. That is recorded as an error,
    // unlike an empty list.
    CNotificationDispatcher().ProfileAdded(kSubject);
    EXPECT_THAT(log.Take(), ElementsAre(L"Error 5 (cannot open resource) in function "
                                        L"AudioGraphSettings::Registry::CNotificationDispatcher::CreateEventKeys"));
}

TEST_F(NotificationDispatcher, TwoSendsWithEqualCounterReadingsBothArrive)
{
    for (const GUID& id : {kSubject, IID_IUnknown})
    {
        // A new hook in each round makes both sends start with the reading 42. The second finds
        // that key taken and has to go on with another reading.
        const CImportHook hook(IMPORT(QueryPerformanceCounter), FirstReading(42));
        m_Dispatcher.ProfileAdded(id);
    }

    for (const CRawClient* client : {&m_First, &m_Second})
    {
        EXPECT_TRUE(client->Key().HasKey(L"ProfileAdded\\42"));
        EXPECT_THAT(client->TakeEvents(), ElementsAre(m_Event, Event{L"ProfileAdded", IID_IUnknown}));
    }
}

// The dispatcher lists the clients again only after one came or went.
TEST_F(NotificationDispatcher, AClientThatComesOrGoesBetweenTwoSendsIsSeenByTheSecond)
{
    m_Dispatcher.ProfileAdded(kSubject);
    EXPECT_THAT(m_First.TakeEvents(), ElementsAre(m_Event));
    EXPECT_THAT(m_Second.TakeEvents(), ElementsAre(m_Event));

    std::optional<CRawClient> third;
    const CRawClient& added = third.emplace(m_Tree.Clients());
    m_Dispatcher.ProfileAdded(kSubject);
    for (const CRawClient* client : {&m_First, &m_Second, &added})
    {
        EXPECT_THAT(client->TakeEvents(), ElementsAre(m_Event)) << client->Name();
    }

    // Destroying the client takes it off the list. The empty log below shows that the next send no
    // longer tries to write to it.
    third.reset();
    const CLogCapture log;
    m_Dispatcher.ProfileAdded(kSubject);
    EXPECT_THAT(log.Entries(), IsEmpty());
    EXPECT_THAT(m_First.TakeEvents(), ElementsAre(m_Event));
    EXPECT_THAT(m_Second.TakeEvents(), ElementsAre(m_Event));
}

TEST_F(NotificationDispatcher, ASendThatRunsOutOfMemoryLeavesTheNextToListTheClientsAgain)
{
    {
        const CLogCapture log;
        // Fails the first allocation and lets the later ones through: exchange gives false once
        // and true from then on.
        const CImportHook noMemory(IMPORT(malloc), [failed = false](auto original, size_t size) mutable {
            return std::exchange(failed, true) ? original(size) : nullptr;
        });
        m_Dispatcher.ProfileAdded(kSubject);
        EXPECT_THAT(log.Entries(), ElementsAre(testing::HasSubstr(L"Error 1 ")));
    }
    EXPECT_THAT(m_First.TakeEvents(), IsEmpty());

    // Had the failed send left an empty list behind as if it were current, this one would reach
    // nobody.
    m_Dispatcher.ProfileAdded(kSubject);
    EXPECT_THAT(m_First.TakeEvents(), ElementsAre(m_Event));
    EXPECT_THAT(m_Second.TakeEvents(), ElementsAre(m_Event));
}

// Keys are listed in the order of their names, and "0" stands before every counter reading.
TEST_F(NotificationDispatcher, AClientGetsAnEventOnceWhileOthersComeAndGo)
{
    const CRawKey clients = m_Tree.Clients();
    const auto comeOrGo = [&] {
        // Toggles the client "0". Since it is listed first, its coming moves the others one place
        // up and its going moves them one place down, which is what could make a walk by index
        // repeat or skip one.
        clients.HasKey(L"0") ? clients.DeleteTree(L"0") : void(clients.Create(L"0", REG_OPTION_VOLATILE));
    };

    // Before each step of a walk of the two clients in turn, one client comes; in the next send it goes.
    for (int send = 0; send < 6; ++send)
    {
        SCOPED_TRACE(send);
        {
            int step = 0;
            const CImportHook hook(IMPORT(RegEnumKeyW), [&](auto original, auto... arguments) {
                if (step++ == send / 2)
                {
                    comeOrGo();
                }
                return original(arguments...);
            });
            m_Dispatcher.ProfileAdded(kSubject);
        }
        // Also proves that the change took place during the send: "0" is there after each even
        // send and gone after each odd one.
        ASSERT_EQ(clients.HasKey(L"0"), send % 2 == 0);
        EXPECT_THAT(m_First.TakeEvents(), ElementsAre(m_Event));
        EXPECT_THAT(m_Second.TakeEvents(), ElementsAre(m_Event));
    }
}

} // namespace
} // namespace Testing
