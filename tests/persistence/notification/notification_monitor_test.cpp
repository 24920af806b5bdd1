/*
 * Runs the monitor against a settings tree of its own and checks what its clients are called with.
 * Initialize creates a volatile client key with one subkey for each kind of event, and a thread
 * delivers what senders put there and deletes it. Uninitialize ends the thread and removes the
 * key. Import hooks and signals bring about rare timings and failures, and a marker event tells a
 * test when earlier events of its kind have been served. The last test adds other processes that
 * send and receive at the same time.
 */
#include "persistence/notification/notification_monitor.h"

#include "tests/persistence/notification/events.h"
#include "tests/support/child_process.h"
#include "tests/support/idle_threads.h"
#include "tests/support/log_capture.h"
#include "tests/support/native_registry.h"
#include "tests/support/planted_link.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

#include <deque>
#include <stdexcept>

namespace Testing
{
namespace
{

using AudioGraphSettings::Registry::CNotificationMonitor;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// Notes each event, and then does what the test asks of it.
class CReceiver final : public AudioGraphSettings::ANotificationClient, public CJournal<Event>
{
public:
    explicit CReceiver(std::function<void()> reaction = [] {}) : m_Reaction(std::move(reaction)) {}

private:
    using Setting = EAudioGraphSetting;

    // The name of the method serves as the kind of the event, so it has to be spelled like the
    // registry key of that kind.
    void ApplicationAdded(const GUID& id) override { Note(__func__, id); }
    void ApplicationRemoved(const GUID& id) override { Note(__func__, id); }
    void ApplicationChanged(const GUID& id) override { Note(__func__, id); }
    void ApplicationSettingChanged(const GUID& id, Setting setting) override { Note(__func__, id, setting); }
    void ProfileAdded(const GUID& id) override { Note(__func__, id); }
    void ProfileRemoved(const GUID& id) override { Note(__func__, id); }
    void ProfileChanged(const GUID& id) override { Note(__func__, id); }
    void ProfileSettingChanged(const GUID& id, Setting setting) override { Note(__func__, id, setting); }
    void GlobalSettingChanged(Setting setting) override { Note(__func__, {}, setting); }
    void DeviceSettingChanged(const GUID& id, Setting setting) override { Note(__func__, id, setting); }
    void StreamAdded(const GUID& id, std::uint32_t stream) override { Note(__func__, id, stream); }
    void StreamRemoved(const GUID& id, std::uint32_t stream) override { Note(__func__, id, stream); }

    void Note(std::string_view operation, const GUID& id, DWORD number = 0)
    {
        // The event is noted before the reaction runs. A test can therefore wait for the event and
        // know that the call is still under way while the reaction blocks.
        Add({{operation.begin(), operation.end()}, id, number});
        m_Reaction();
    }

    const std::function<void()> m_Reaction;
};

const Event kEvent = {L"ProfileSettingChanged", kSubject, kSet_CompressorLevel};

// Of the same kind as kEvent, so it is delivered after every kEvent that was sent before it.
const Event kMarker = {L"ProfileSettingChanged", IID_IUnknown, 1};

// A peer's event of the same kind, which the peer gives a key of its own.
const Event kHeld = {L"ProfileSettingChanged", IID_IClassFactory, kSet_CompressorLevel};

// A test whose hooks or clients must outlive the monitor's thread ends with Stop, or makes a monitor of its own.
class NotificationMonitor : public testing::Test
{
protected:
    // Registered before anything a test adds, so this receiver is called first wherever the
    // fixture's monitor has several clients.
    NotificationMonitor() { m_Monitor.RegisterClient(&m_Receiver); }

    void Start() { EXPECT_EQ(m_Monitor.Initialize(m_Tree.ProductId()), kErr_None); }
    void Stop() { EXPECT_EQ(m_Monitor.Uninitialize(), kErr_None); }

    std::vector<std::wstring> ClientNames() const { return m_Tree.Clients().SubKeys(); }
    // Meant for a tree with a single client. With none, at() throws.
    CRawKey ClientKey() const { return m_Tree.Clients().Open(ClientNames().at(0)); }

    // What was delivered before a marker that is sent now.
    std::vector<Event> TakeUpToMarker()
    {
        // Holds for events of the marker's kind: once the marker has arrived, the monitor has
        // passed whatever was pending before it. Events of other kinds may still be on their way.
        m_Tree.Send(kMarker);
        EXPECT_TRUE(m_Receiver.WaitFor(kMarker));
        std::vector<Event> events = m_Receiver.Take();
        std::erase(events, kMarker);
        return events;
    }

    // Sends changes of kHeld's kind one at a time, each once the one before has arrived. Gives how often kHeld arrived
    // meanwhile, and forgets what arrived.
    std::size_t DeliveriesOfHeldAmongChanges()
    {
        // Waiting for each change before sending the next makes the monitor look through this kind
        // again and again. An event that it failed to delete or to remember would be delivered
        // again and raise the count above 1.
        constexpr DWORD kChanges = 20;
        for (DWORD change = 0; change < kChanges; ++change)
        {
            const Event event = {kHeld.kind, kSubject, change};
            m_Tree.Send(event);
            EXPECT_TRUE(m_Receiver.WaitFor(event));
        }
        return static_cast<std::size_t>(std::ranges::count(m_Receiver.Take(), kHeld));
    }

    // The order matters at the end: the monitor is destroyed first, while the receiver that it
    // calls and the tree that holds its key still exist.
    const CSettingsTree m_Tree;
    CReceiver m_Receiver;
    CNotificationMonitor m_Monitor;
};

// ---- Starting and stopping

TEST_F(NotificationMonitor, KeepsOneVolatileClientKeyWhileItRuns)
{
    Start();
    // A second start while it runs succeeds and must not add another client key.
    Start();
    ASSERT_EQ(ClientNames().size(), 1u);
    EXPECT_THAT(ClientKey().SubKeys(), UnorderedElementsAreArray(kEventKinds));
    EXPECT_TRUE(ClientKey().IsVolatile());

    CreateCounterKey(ClientKey().Open(L"StreamAdded")); // An event that is still pending.
    Stop();
    EXPECT_THAT(ClientNames(), IsEmpty());
    // Stopping a monitor that is already stopped is no failure either.
    Stop();

    Start();
    m_Tree.Send(kEvent);
    EXPECT_THAT(TakeUpToMarker(), ElementsAre(kEvent));
}

TEST_F(NotificationMonitor, LeavesAloneAClientKeyThatHasItsCounterReading)
{
    // A key that belongs to someone else and has the very name that the monitor will try first.
    // The monitor must take another name and leave this one alone, both when it starts and when it
    // stops.
    m_Tree.Clients().Create(L"42", REG_OPTION_VOLATILE).SetDword(L"Theirs", 1);
    const RawValues before = m_Tree.Clients().Snapshot();
    {
        const CImportHook hook(IMPORT(QueryPerformanceCounter), FirstReading(42));
        Start();
    }
    m_Tree.Send(kEvent);
    EXPECT_THAT(TakeUpToMarker(), ElementsAre(kEvent));
    Stop();
    EXPECT_EQ(m_Tree.Clients().Snapshot(), before);

    // With a counter that does not move, no free name ever turns up. Initialize has to give up
    // with an error instead of trying for ever.
    const CImportHook stuckCounter(IMPORT(QueryPerformanceCounter), [](auto, LARGE_INTEGER* counter) {
        counter->QuadPart = 42;
        return TRUE;
    });
    EXPECT_EQ(m_Monitor.Initialize(m_Tree.ProductId()), kErr_AlreadyExists);
    Stop();
    EXPECT_EQ(m_Tree.Clients().Snapshot(), before);
}

TEST_F(NotificationMonitor, AFailedInitializeLeavesNothingBehind)
{
    // Fails each of the function's calls in turn.
    const auto expectFailures = [&](auto import, auto failure, int calls, EErrorCode expected) {
        // One round for each call, in which just that call fails. If the count given were too
        // high, the last round would refuse nothing and Initialize would not give the expected
        // error.
        for (int failing = 0; failing < calls; ++failing)
        {
            SCOPED_TRACE(testing::Message() << import.name << " call " << failing);
            int call = 0;
            const CImportHook hook(import, [&](auto original, auto... arguments) {
                return call++ == failing ? failure : original(arguments...);
            });
            EXPECT_EQ(m_Monitor.Initialize(m_Tree.ProductId()), expected);
            EXPECT_THAT(ClientNames(), IsEmpty());
        }
    };
    // Thirteen keys fit the client key itself and one for each of the twelve kinds. A failure at
    // the last one must still remove those already made.
    expectFailures(IMPORT(RegCreateKeyExW), ERROR_ACCESS_DENIED, 13, kErr_CannotOpen);
    expectFailures(IMPORT(CreateEventW), nullptr, 13, kErr_SystemError);
    expectFailures(IMPORT(CreateThread), nullptr, 1, kErr_SystemError);

    // Without the list of clients the monitor reports that it is missing and does not create it.
    m_Tree.Root().DeleteTree(L"NotificationClients");
    EXPECT_EQ(m_Monitor.Initialize(m_Tree.ProductId()), kErr_NotFound);
    EXPECT_FALSE(m_Tree.Clients());
    Stop();
}

TEST_F(NotificationMonitor, UninitializeDeletesItsKeyEvenIfSendersGetInTheWay)
{
    Start();
    const CRawKey kindKey = ClientKey().Open(kEvent.kind);
    int slipped = 0;
    // Stands for senders that write while the key is being deleted. A new event appears just
    // before a deletion, which makes that deletion fail because the key is no longer empty, so the
    // monitor has to walk the tree again.
    const CImportHook hook(IMPORT(NtDeleteKey), [&](auto original, HANDLE key) {
        // Each time after a walk of the tree, once the first has found this key.
        if (slipped < 3 && (slipped == 0 || kindKey.SubKeys().empty()))
        {
            ++slipped;
            CreateCounterKey(kindKey);
        }
        return original(key);
    });
    Stop();
    // Confirms that the disturbance did happen three times, without which the empty list below
    // would prove little.
    EXPECT_EQ(slipped, 3);
    EXPECT_THAT(ClientNames(), IsEmpty());
}

TEST_F(NotificationMonitor, UninitializeDeletesLinksAmongItsEventsButNotWhatTheyLeadTo)
{
    Start();
    const CRawKey kindKey = ClientKey().Open(kEvent.kind);
    // One link lies below an event and the other takes the place of an event, since the two are
    // met at different depths of the deletion.
    const CPlantedLink below(CreateCounterKey(kindKey), L"Theirs");
    const CPlantedLink event(kindKey, L"Theirs");
    Stop();
    EXPECT_THAT(ClientNames(), IsEmpty());
    EXPECT_TRUE(below.IsTargetWhole());
    EXPECT_TRUE(event.IsTargetWhole());
}

// NotificationClients was a link when the monitor started, to the key that it replaced, with a peer's client in it.
TEST_F(NotificationMonitor, UninitializeDeletesItsKeyAndNothingElseWhereALinkInPlaceOfTheClientsLed)
{
    m_Tree.Clients().Create(L"Theirs").SetDword(L"Theirs", 1);
    const CPlantedLink link(m_Tree.Root(), L"NotificationClients", CPlantedLink::ETarget::Moved);
    Start();
    // The peer's client and the monitor's own, which shows that the monitor did register through
    // the link.
    ASSERT_EQ(link.Target().SubKeys().size(), 2u);
    Stop();
    EXPECT_TRUE(link.IsTargetWhole());
}

// NotificationClients was moved behind a link while the monitor ran: the link leads to a copy of the monitor's key,
// and the key itself went with the move, as if deleted from outside.
TEST_F(NotificationMonitor, UninitializeDeletesNothingWhereALinkPlantedSinceInPlaceOfTheClientsLeads)
{
    Start();
    const CPlantedLink link(m_Tree.Root(), L"NotificationClients", CPlantedLink::ETarget::Moved);
    // Its own key is gone from the place where it was made, so this is reported as a failure. The
    // copy that the link leads to must not be taken for it.
    EXPECT_EQ(m_Monitor.Uninitialize(), kErr_SystemError);
    EXPECT_TRUE(link.IsTargetWhole());
}

TEST_F(NotificationMonitor, UninitializeDeletesItsKeyWithAnEventAsDeepAsTheRegistryHolds)
{
    Start();
    // The chain is volatile because Windows allows no lasting key below a volatile one.
    CreateCounterKey(ClientKey().Open(kEvent.kind)).CreateChain(L"Theirs", kMaxKeyDepth, REG_OPTION_VOLATILE);
    Stop();
    EXPECT_THAT(ClientNames(), IsEmpty());
}

TEST_F(NotificationMonitor, UninitializeWaitsForADeliveryUnderWay)
{
    const CSignal waiting;
    std::atomic<bool> finished = false;
    // The delivery blocks until Uninitialize starts to wait. The flag becomes true only if that
    // signal came, so it is still false if Stop returned without waiting for the call to end.
    CReceiver slow([&] { finished = waiting.Wait(); });
    m_Monitor.RegisterClient(&slow);
    Start();
    m_Tree.Send(kEvent);
    // Makes sure that the call is under way before Stop is called.
    EXPECT_TRUE(slow.WaitFor(kEvent));

    // Signals before the real wait begins. Signalling afterwards would leave both threads waiting
    // for each other.
    const CImportHook hook(IMPORT(WaitForSingleObject), [&](auto original, auto... arguments) {
        waiting.Set();
        return original(arguments...);
    });
    Stop();
    EXPECT_TRUE(finished);
}

TEST_F(NotificationMonitor, AClientMayDestroyItFromInsideACall)
{
    auto monitor = std::make_unique<CNotificationMonitor>();
    CHandle thread;
    const CSignal destroyed;
    CReceiver destroyer([&] {
        // Taken from inside the call, because the test needs a handle of its own to wait for the
        // thread after the monitor is gone.
        thread.Reset(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
        // Runs on the monitor's own thread, so the destructor must not wait for that thread to
        // end: it would be waiting for itself.
        monitor.reset();
        destroyed.Set();
    });
    monitor->RegisterClient(&destroyer);
    monitor->RegisterClient(&m_Receiver);
    CLogCapture log;
    {
        // Holds back delivery until both events are there. After the first call has destroyed the
        // monitor, neither the second event nor the client registered after the destroyer may be
        // served.
        const CScopedLock hold = monitor->HoldDelivery();
        ASSERT_EQ(monitor->Initialize(m_Tree.ProductId()), kErr_None);
        m_Tree.Send(kEvent);
        m_Tree.Send(kEvent);
    }

    ASSERT_TRUE(destroyed.Wait());
    // The thread has to be over before the objects of this test go out of scope.
    ASSERT_TRUE(WaitForHandle(thread.Get()));
    EXPECT_THAT(destroyer.Entries(), ElementsAre(kEvent));
    EXPECT_THAT(m_Receiver.Entries(), IsEmpty());
    EXPECT_THAT(ClientNames(), IsEmpty());
    EXPECT_THAT(log.TakeRecords(), IsEmpty()); // The event went with its client key.
}

TEST_F(NotificationMonitor, AClientMayStopInsideACallTheThreadThatItStartedThere)
{
    std::atomic<bool> restarted = false;
    const CSignal eventRead;
    const CImportHook hook(IMPORT(RegQueryValueExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
        const LSTATUS status = original(key, name, rest...);
        // Setting is the last value of an event to be read. After the restart the old thread is
        // still inside the reaction, so this read belongs to the new one.
        if (restarted && status == ERROR_SUCCESS && name == std::wstring(L"Setting"))
        {
            eventRead.Set(); // The new thread now waits for its turn to deliver.
        }
        return status;
    });
    const CSignal stopped;
    CReceiver restarter([&] {
        Start();
        restarted = true;
        m_Tree.Send(kMarker);
        // Only now does the new thread hold an event that it cannot deliver, because the call on
        // the old thread is not finished. Stop has to end it all the same, and the marker must not
        // arrive.
        EXPECT_TRUE(eventRead.Wait());
        Stop();
        stopped.Set();
    });
    m_Monitor.RegisterClient(&restarter);
    Start();

    m_Tree.Send(kEvent);

    ASSERT_TRUE(stopped.Wait());
    // The restarter is destroyed before the fixture's monitor, so its registration has to end
    // first.
    m_Monitor.UnregisterClient(&restarter);
    EXPECT_THAT(m_Receiver.Entries(), ElementsAre(kEvent));
    EXPECT_THAT(ClientNames(), IsEmpty());
}

// ---- Delivery

PROCESS_ROLE(SenderOfEachKind)
{
    SendOneOfEachKind(OpenDispatcher(arguments[0]));
}

PROCESS_ROLE(RawSenderOfEachKind)
{
    // Writes the same events without the dispatcher, so that the monitor is tested against the
    // registry format and not just against its usual partner.
    for (const Event& event : kOneOfEachKind)
    {
        CSettingsRoot(arguments[0]).Send(event);
    }
}

TEST_F(NotificationMonitor, DeliversEveryKindFromAnotherProcessAndDeletesIt)
{
    Start();
    for (const CRole* sender : {&SenderOfEachKind, &RawSenderOfEachKind})
    {
        SCOPED_TRACE(sender->Name());
        ASSERT_EQ(CChildProcess(*sender, {m_Tree.ProductId()}).Wait(), 0u);
        ASSERT_TRUE(m_Tree.WaitUntilDelivered());
        // Compared without regard to order, since the kinds lie under separate keys and a thread
        // that is already running may meet them in another order than they were sent.
        EXPECT_THAT(m_Receiver.Take(), UnorderedElementsAreArray(kOneOfEachKind));
    }
}

TEST_F(NotificationMonitor, CallsEveryRegistrationInOrderEvenAfterOneThrows)
{
    CJournal<char> calls;
    CReceiver twice([&] { calls.Add('a'); });
    CReceiver thrower([&] {
        calls.Add('b');
        throw std::runtime_error("from a client");
    });
    // Registered as a, b, a: a client that registers twice is called twice, and the exception from
    // b must not keep the last call from being made.
    for (CReceiver* client : {&twice, &thrower, &twice})
    {
        m_Monitor.RegisterClient(client);
    }
    Start();

    m_Tree.Send(kEvent);
    EXPECT_TRUE(m_Tree.WaitUntilDelivered());
    EXPECT_THAT(calls.Take(), ElementsAre('a', 'b', 'a'));

    // One call removes both registrations of this client, which leaves b alone.
    m_Monitor.UnregisterClient(&twice);
    m_Tree.Send(kEvent);
    EXPECT_TRUE(m_Tree.WaitUntilDelivered());
    EXPECT_THAT(calls.Take(), ElementsAre('b'));
    Stop();
}

TEST_F(NotificationMonitor, DeliversWhatWasSentBeforeItsThreadBeganToWatch)
{
    // The sender, on this thread, watches the list of clients.
    const CSignal sent;
    const DWORD sender = GetCurrentThreadId();
    const CImportHook hook(IMPORT(RegNotifyChangeKeyValue), [&](auto original, auto... arguments) {
        // Holds the monitor's thread at its first watch until everything has been sent. The
        // sending thread has to pass, or it would wait for a signal that it sets itself only
        // later. Events from before the watch raise no notification, so the monitor has to look
        // for them on its own.
        EXPECT_TRUE(GetCurrentThreadId() == sender || sent.Wait());
        return original(arguments...);
    });
    Start();
    SendOneOfEachKind(OpenDispatcher(m_Tree.ProductId()));
    sent.Set();

    ASSERT_TRUE(m_Tree.WaitUntilDelivered());
    // Here the order does count: with everything pending at once, the kinds are served in the
    // order of this table.
    EXPECT_EQ(m_Receiver.Entries(), kOneOfEachKind);
}

TEST_F(NotificationMonitor, AHalfWrittenEventWaitsForItsLastValue)
{
    Start();
    const CLogCapture log;
    const CRawKey event = CreateCounterKey(ClientKey().Open(kEvent.kind));
    event.SetGuid(L"ID", kEvent.id);
    // The marker arrives while the unfinished event does not, so the event is left waiting without
    // holding up others. The empty log at the end shows that it was not taken for an error.
    EXPECT_THAT(TakeUpToMarker(), IsEmpty());

    // Writing a value to the existing key has to wake the monitor as well, not just the creation
    // of a key.
    event.SetDword(L"Setting", kEvent.number);
    ASSERT_TRUE(m_Tree.WaitUntilDelivered());
    EXPECT_THAT(m_Receiver.Entries(), ElementsAre(kEvent));
    EXPECT_THAT(log.Entries(), IsEmpty());
}

TEST_F(NotificationMonitor, AMalformedEventStaysAndHoldsUpNoOther)
{
    const RawValue id = {REG_SZ, BytesOf(GuidText(kSubject) + L'\0')};
    const RawValue setting = {REG_DWORD, {1, 0, 0, 0}};
    const struct
    {
        RawValue id;
        RawValue setting;
        const wchar_t* code;
        const wchar_t* reader;
    } cases[] = {
        {setting, setting, L"Error 11 ", L"TryGetStringValue"},
        {{REG_SZ, BytesOf(std::wstring(40, L'0') + L'\0')}, setting, L"Error 7 ", L"TryGetStringValue"},
        {id, {REG_BINARY, setting.bytes}, L"Error 11 ", L"TryGetDwValue"},
    };
    for (const auto& malformed : cases)
    {
        SCOPED_TRACE(&malformed - cases);
        // From the second round on the monitor is already running, so this changes nothing. The
        // malformed events of earlier rounds are then still pending and must not hold up the
        // marker.
        Start();
        const CLogCapture log;
        const CRawKey event = CreateCounterKey(ClientKey().Open(kEvent.kind));
        event.Set(L"ID", malformed.id);
        event.Set(L"Setting", malformed.setting);

        EXPECT_THAT(TakeUpToMarker(), IsEmpty());
        EXPECT_TRUE(event.HasValue(L"ID"));
        EXPECT_TRUE(log.Has(malformed.code, malformed.reader));
    }
}

TEST_F(NotificationMonitor, AnIdentifierThatDoesNotParseArrivesAsTheNullGuid)
{
    Start();
    const CLogCapture log;
    const CRawKey pending = ClientKey().Open(L"ProfileAdded");
    // Without its first character the text still gives kSubject. The one below is cut to 20
    // characters, which does not parse and gives the null GUID. Both are delivered.
    CreateCounterKey(pending).SetText(L"ID", GuidText(kSubject).substr(1));
    CreateCounterKey(pending).SetText(L"ID", GuidText(kSubject).substr(0, 20));

    ASSERT_TRUE(m_Tree.WaitUntilDelivered());
    EXPECT_THAT(m_Receiver.Entries(), ElementsAre(Event{L"ProfileAdded", kSubject}, Event{L"ProfileAdded"}));
    EXPECT_TRUE(log.Has(L"Error 11 in function Common::GUID::StringToGuid: Guid string bad format"));
}

TEST_F(NotificationMonitor, ASettingThatIsNoSettingIsRecordedAndDeletedUnheard)
{
    Start();
    for (const wchar_t* kind :
         {L"ApplicationSettingChanged", L"ProfileSettingChanged", L"DeviceSettingChanged", L"GlobalSettingChanged"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(kind)));
        CLogCapture log;
        const GUID id = std::wstring_view(kind).starts_with(L"Global") ? GUID() : kSubject;
        const Event last = {kind, id, kSet_NumSettings - 1};
        // The first number past the end, one far beyond, and one that a signed comparison would
        // take for -1. The event sent last has the highest valid number and must be the only one
        // to arrive.
        const std::vector<DWORD> beyond = {kSet_NumSettings, 5000, 0xFFFFFFFF};
        for (const DWORD number : beyond)
        {
            m_Tree.Send({kind, id, number});
        }
        m_Tree.Send(last);

        ASSERT_TRUE(m_Tree.WaitUntilDelivered());
        EXPECT_THAT(m_Receiver.Take(), ElementsAre(last));
        for (const DWORD number : beyond)
        {
            EXPECT_TRUE(
                log.Has(L"Error 10 in function AudioGraphSettings::Registry::CNotificationMonitor::ProcessEvents: "
                        L"Setting " +
                        std::to_wstring(number)))
                << number;
        }
        // Exactly one record for each refused number: a repeat would mean that the event had not
        // been deleted after the first look.
        EXPECT_EQ(log.TakeRecords(),
                  std::vector<std::wstring>(beyond.size(),
                                            L"10 AudioGraphSettings::Registry::CNotificationMonitor::ProcessEvents"));
    }
}

// ---- Each event once

void SetEventValues(const CRawKey& key, const Event& event)
{
    for (const auto& [name, value] : RawEventValues(event))
    {
        key.Set(name, value);
    }
}

TEST_F(NotificationMonitor, DeliversOnceAndDeletesAnEventWithAKeyBelowIt)
{
    Start();
    const CRawKey kindKey = ClientKey().Open(kHeld.kind);
    std::wstring name;
    const CRawKey held = CreateCounterKey(kindKey, &name);
    // The subkey comes before the values, because the event may be delivered and deleted as soon
    // as its last value is written.
    held.Create(L"Theirs", REG_OPTION_VOLATILE);
    SetEventValues(held, kHeld);

    EXPECT_EQ(DeliveriesOfHeldAmongChanges(), 1u);
    EXPECT_FALSE(kindKey.HasKey(name));
}

TEST_F(NotificationMonitor, DeliversOnceAndDeletesALinkAmongEventsButNotWhatItLeadsTo)
{
    Start();
    const CRawKey kindKey = ClientKey().Open(kHeld.kind);
    // First the link is a subkey of a real event, then it is itself listed as an event and the
    // values are read through it. In both cases the link must go and its target must stay.
    for (const bool isEvent : {false, true})
    {
        SCOPED_TRACE(isEvent ? "the event is a link" : "a link below the event");
        std::wstring name = L"Theirs";
        // In the first case CreateCounterKey replaces the name with that of the event. In the
        // second it remains "Theirs", the link itself, so the check below asks for the right key.
        const CRawKey parent = isEvent ? kindKey : CreateCounterKey(kindKey, &name);
        const CPlantedLink link(parent, L"Theirs");
        SetEventValues(isEvent ? link.Target() : parent, kHeld);

        EXPECT_EQ(DeliveriesOfHeldAmongChanges(), 1u);
        EXPECT_FALSE(kindKey.HasKey(name));
        EXPECT_FALSE(link.IsLinkThere());
        EXPECT_TRUE(link.IsTargetWhole());
    }
}

TEST_F(NotificationMonitor, DeliversOnceAnEventThatCannotBeDeletedAndForgetsItOnceItIsGone)
{
    const CIdleThreads idle;
    Start();
    CLogCapture log;
    const CRawKey kindKey = ClientKey().Open(kHeld.kind);
    std::wstring name;
    const CRawKey held = CreateCounterKey(kindKey, &name);
    held.Create(L"Theirs", REG_OPTION_VOLATILE);
    {
        // With the subkey out of reach the event cannot be deleted. The monitor then has to
        // remember that it was delivered, or each of the 20 changes would bring it again.
        const CImportHook hook(IMPORT(RegOpenKeyExW), RefusingToOpenItself(L"Theirs"));
        SetEventValues(held, kHeld);
        EXPECT_EQ(DeliveriesOfHeldAmongChanges(), 1u);
    }
    EXPECT_TRUE(kindKey.HasKey(name));
    EXPECT_TRUE(log.Has(L"Error 2 in function AudioGraphSettings::Registry::CNotificationMonitor::ProcessEvents: "
                        L"RegDeleteTreeW raised error 5: "));
    // One record although the event was met many times, so the failure is not written anew at
    // every walk.
    EXPECT_THAT(log.TakeRecords(), ElementsAre(L"2 AudioGraphSettings::Registry::CNotificationMonitor::ProcessEvents"));

    // A new event of the same name is another event. A walk records an event that goes between its count and its
    // list, so the key goes at one stroke while the thread sleeps. A thread that the delete below it has just woken
    // still counts as asleep until it runs: the marker comes after that delete, and the sleep after the marker.
    held.DeleteTree(L"Theirs");
    EXPECT_THAT(TakeUpToMarker(), IsEmpty());
    EXPECT_TRUE(idle.WaitFor(1));
    kindKey.DeleteTree(name);
    EXPECT_THAT(TakeUpToMarker(), IsEmpty());
    // The same name again, but the old key was gone in between and the monitor has looked since.
    // If it still remembered the name, this event would be lost.
    SetEventValues(kindKey.Create(name, REG_OPTION_VOLATILE), kHeld);
    EXPECT_THAT(TakeUpToMarker(), ElementsAre(kHeld));
    EXPECT_FALSE(kindKey.HasKey(name));
    EXPECT_THAT(log.TakeRecords(), IsEmpty());
    Stop();
}

// ---- The thread neither polls nor spins

TEST_F(NotificationMonitor, SleepsBetweenEventsEvenWithOneThatItCannotDeliver)
{
    const CIdleThreads idle;
    Start();
    EXPECT_TRUE(idle.WaitFor(1));

    // An event without any value stays pending. The monitor has to go back to sleep with it there
    // instead of trying it over and over.
    CreateCounterKey(ClientKey().Open(kEvent.kind));
    EXPECT_THAT(TakeUpToMarker(), IsEmpty());
    EXPECT_TRUE(idle.WaitFor(1));
    Stop();
}

TEST_F(NotificationMonitor, SleepsOnceItsKeyIsDeletedFromOutside)
{
    const CIdleThreads idle;
    const CLogCapture log;
    // Deletes the monitor's own client key during a delivery. The keys that it watches are then
    // gone for good, and a thread that kept renewing its watch on them would spin.
    CReceiver deleter([&] { m_Tree.Clients().DeleteTree(ClientNames().at(0)); });
    m_Monitor.RegisterClient(&deleter);
    Start();
    m_Tree.Send(kEvent);
    EXPECT_TRUE(deleter.WaitFor(kEvent));
    EXPECT_TRUE(idle.WaitFor(1));

    // The key that should be deleted is no longer there, and this is reported instead of being
    // passed over.
    EXPECT_EQ(m_Monitor.Uninitialize(), kErr_SystemError);
    EXPECT_TRUE(log.Has(L"Error 2 in function AudioGraphSettings::Registry::CNotificationMonitor::Uninitialize: "
                        L"System error 2: "));
}

TEST_F(NotificationMonitor, PausesWhileTheSystemRefusesItAndThenCatchesUp)
{
    const auto expectPauses = [&](auto import, auto failure, std::size_t callsPerAttempt) {
        SCOPED_TRACE(import.name);
        {
            CJournal<std::chrono::steady_clock::time_point> calls;
            const CImportHook hook(import, [&](auto...) {
                calls.Add(std::chrono::steady_clock::now());
                return failure;
            });
            Start();
            // The call after a full attempt is the first of the next one. With one call for each
            // attempt, entries 0 and 1 are compared, and their distance is the length of the
            // pause.
            EXPECT_TRUE(calls.WaitForSize(callsPerAttempt + 1));
            EXPECT_GE(calls.Entries().at(callsPerAttempt) - calls.Entries().at(0), std::chrono::milliseconds(500));
            // Sent while the system still refuses. It has to arrive once the hook is gone,
            // although the monitor could not be notified of it.
            m_Tree.Send(kEvent);
        }
        EXPECT_THAT(TakeUpToMarker(), ElementsAre(kEvent));
        Stop();
    };
    expectPauses(IMPORT(WaitForMultipleObjects), WAIT_FAILED, 1);
    // An attempt makes one call for each kind here, even after the first of them has failed.
    expectPauses(IMPORT(RegNotifyChangeKeyValue), ERROR_NOT_ENOUGH_MEMORY, std::size(kEventKinds));
}

// ---- Under load

constexpr DWORD kSenders = 4;
// Together with four senders this makes 2,000 events, numbered from 0 to 1999.
constexpr DWORD kEventsPerSender = 500;
const Event kEndOfFlood = {L"StreamRemoved"};

// Each event of the flood has a number of its own. Its kind is served before that of its end.
void ExpectWholeFlood(const CReceiver& receiver)
{
    EXPECT_TRUE(receiver.WaitFor(kEndOfFlood));

    std::vector<int> arrivals(kSenders * kEventsPerSender);
    for (const Event& event : receiver.Entries())
    {
        // The end marker has the number 0 and would otherwise count as a second arrival of event
        // 0. A number outside the range makes at() throw.
        arrivals.at(event.number) += event != kEndOfFlood ? 1 : 0;
    }
    for (std::size_t number = 0; number < arrivals.size(); ++number)
    {
        ASSERT_EQ(arrivals[number], 1) << "event " << number;
    }
}

PROCESS_ROLE(FloodSender)
{
    CNotificationDispatcher dispatcher = OpenDispatcher(arguments[0]);
    for (DWORD event = 0; event < kEventsPerSender; ++event)
    {
        // Gives each sender a range of its own: event 5 of sender 2 has the number 2 * 500 + 5 =
        // 1005.
        dispatcher.StreamAdded(kSubject, std::stoul(arguments[1]) * kEventsPerSender + event);
    }
}

PROCESS_ROLE(FloodReceiver)
{
    CReceiver receiver;
    CNotificationMonitor monitor;
    monitor.RegisterClient(&receiver);
    ASSERT_EQ(monitor.Initialize(arguments[0]), kErr_None);
    // Set only after Initialize, so that the flood does not begin before this client is on the
    // list. What was sent earlier would not reach it.
    CSignal(arguments[0], L"listening").Set();
    ExpectWholeFlood(receiver);
}

PROCESS_ROLE(RestlessMonitor)
{
    // Its keys stand first in the list of clients, where their coming and going moves all the others.
    long long reading = 0;
    // Counts -1, -2, -3 and so on, so no two client keys of this process try the same name.
    const CImportHook hook(IMPORT(QueryPerformanceCounter), [&](auto, LARGE_INTEGER* counter) {
        counter->QuadPart = --reading;
        return TRUE;
    });

    const CSignal sent(arguments[0], L"sent");
    CNotificationMonitor monitor;
    // The body runs at least once, so the test that waits for "restless" gets its signal however
    // early "sent" is set.
    do
    {
        ASSERT_EQ(monitor.Initialize(arguments[0]), kErr_None);
        CSignal(arguments[0], L"restless").Set();
        ASSERT_EQ(monitor.Uninitialize(), kErr_None);
    } while (!sent.IsSet());
}

TEST_F(NotificationMonitor, NoEventIsLostOrDoubledAmongFourSendersAndThreeMonitors)
{
    const std::wstring product = m_Tree.ProductId();
    const CSignal listening(product, L"listening");
    const CSignal restless(product, L"restless");
    const CSignal sent(product, L"sent");
    Start();
    const CChildProcess second(FloodReceiver, {product});
    const CChildProcess third(RestlessMonitor, {product});
    // Both processes have to be at work before the senders start: one to receive the whole flood,
    // the other to disturb the list of clients during it.
    ASSERT_TRUE(listening.Wait() && restless.Wait());

    // A deque builds its elements in place and does not move them when it grows, so CChildProcess
    // need not be movable.
    std::deque<CChildProcess> senders;
    for (DWORD sender = 0; sender < kSenders; ++sender)
    {
        senders.emplace_back(FloodSender, Arguments{product, std::to_wstring(sender)});
    }
    // Waiting begins once all four have been started, so that they send at the same time.
    for (const CChildProcess& sender : senders)
    {
        EXPECT_EQ(sender.Wait(), 0u);
    }
    sent.Set();
    EXPECT_EQ(third.Wait(), 0u);
    // Sent after the senders have ended, so that it is the last event. Both lasting receivers take
    // it as the sign to count what they got.
    m_Tree.Send(kEndOfFlood);

    ExpectWholeFlood(m_Receiver);
    EXPECT_EQ(second.Wait(), 0u);
    Stop();
    EXPECT_THAT(ClientNames(), IsEmpty());
}

} // namespace
} // namespace Testing
