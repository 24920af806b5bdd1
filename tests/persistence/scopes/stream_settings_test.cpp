/*
 * Follows a stream's settings from the owner that creates them to the visitors that open and
 * change them. Create copies the global, application and profile layers into a key under Streams
 * and announces the stream to the clients. A visitor's write stores the value and sets a mark in
 * the key; the owner's threads pick the mark up, the owner finds it with GetFirstModifiedSetting,
 * and reading the setting clears it. Raw keys check the registry independently of the class, while
 * import hooks force failures and interleavings that timing alone would seldom produce. The last
 * part drives the rule by which repeated calls from the owner make a hidden application entry
 * visible.
 */
#include "persistence/scopes/stream_settings.h"

#include "tests/support/child_process.h"
#include "tests/support/idle_threads.h"
#include "tests/support/log_capture.h"
#include "tests/support/planted_link.h"
#include "tests/support/settings_tree.h"
#include "tests/support/signal.h"

#include <gmock/gmock.h>

namespace Testing
{
namespace
{

using AudioGraphSettings::Registry::CStreamSettings;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The entry under Applications is named after the last part of the path, so this must stay the
// file name of kPlayerPath.
constexpr wchar_t kPlayer[] = L"player.exe";
constexpr wchar_t kPlayerPath[] = L"C:\\Apps\\player.exe";

// One setting of each layer.
constexpr wchar_t kOfGlobal[] = L"kSet_CompressorBandNbr";
constexpr wchar_t kOfApplication[] = L"kSet_RenderVolumeSupportDB";
constexpr wchar_t kOfProfile[] = L"kSet_CompressorLevel";

// Whether the setting is marked in the stream's key.
bool IsMarked(const CRawKey& stream, const std::wstring& set, EAudioGraphSetting id)
{
    // A set holds one bit for each id, lowest bit first. Id 19 is in byte 2 (19 / 8) at bit 3 (19
    // % 8). The shift binds tighter than the &, so the byte is shifted before its lowest bit is
    // taken.
    return (stream.GetBytes(set).value().at(id / 8) >> id % 8 & 1) != 0;
}

// When nothing is marked the call still succeeds and gives kSet_NumSettings, so callers compare
// the id and not the error.
EAudioGraphSetting FirstMarked(CStreamSettings& stream, EAudioGraphSettingDevice device = kSetD_Render)
{
    EAudioGraphSetting id = {};
    EXPECT_EQ(stream.GetFirstModifiedSetting(device, kSetC_Control, id), kErr_None);
    return id;
}

// Waits as an owner does for the one setting that is written, and reads it.
float TakeChange(CStreamSettings& owner, EAudioGraphSetting id)
{
    // The wait ends only when this setting is the first one marked, so other marks have to be
    // cleared beforehand, as CreateSettled does. The read takes the mark away, and the next call
    // therefore waits for a new write.
    float value = 0;
    EXPECT_TRUE(WaitUntil([&] { return FirstMarked(owner) == id; }));
    EXPECT_EQ(owner.ReadSetting(id, value), kErr_None);
    return value;
}

// The owner and the visitor are separate objects on the same product id, so they meet only through
// the registry. The client is in place before a test creates a stream, and so it can receive the
// announcement.
class StreamSettings : public testing::Test
{
protected:
    // Stream 1 of the player, with nothing left to announce or to apply.
    void CreateSettled()
    {
        // A new stream has all its settings marked for the owner and has just been announced. Both
        // are used up here, so that later marks and events come from the test's own steps.
        EXPECT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_None);
        EXPECT_EQ(m_Owner.ClearModifiedSettings(kSetD_Render, kSetC_Control), kErr_None);
        m_Client.TakeEvents();
    }

    // Works only once the player has an entry, which either the test adds or Create makes.
    GUID PlayerId() const { return m_Tree.Application(kPlayer).GetGuid(L"AppId").value(); }
    std::vector<std::wstring> StreamNames() const { return m_Tree.Key(L"Streams").SubKeys(); }

    const CSettingsTree m_Tree;
    const CRawClient m_Client{m_Tree.Clients()};
    CStreamSettings m_Owner{m_Tree.ProductId()};
    CStreamSettings m_Visitor{m_Tree.ProductId()};
};

// ---- The owner

TEST_F(StreamSettings, CreateTakesEachSettingFromItsOwnLayerAndDestroyRemovesTheKey)
{
    const GUID profile = m_Tree.AddProfile(L"Music");
    const GUID player = m_Tree.AddApplication(kPlayer, profile);
    DWORD layer = 0;
    // All three stores get all three settings, with the number of the layer as the value: 1 for
    // global, 2 for the application, 3 for the profile. The value found in the stream then tells
    // which store it came from.
    for (const CRawKey& store :
         {m_Tree.GlobalStore(), m_Tree.Application(kPlayer).Open(L"Store"), m_Tree.ProfileStore(profile)})
    {
        store.SetDword(kOfGlobal, ++layer);
        store.SetFloat(kOfApplication, static_cast<float>(layer));
        store.SetFloat(kOfProfile, static_cast<float>(layer));
    }

    ASSERT_EQ(m_Owner.Create(5, kSetD_Capture, kPlayerPath), kErr_None);

    const CRawKey key = m_Tree.Stream(5);
    // Windows does not keep a volatile key across a restart, so a stream whose owner ended without
    // Destroy does not stay for good.
    EXPECT_TRUE(key.IsVolatile());
    EXPECT_EQ(key.GetDword(kOfGlobal), 1u);
    EXPECT_EQ(key.GetFloat(kOfApplication), 2.0f);
    EXPECT_EQ(key.GetFloat(kOfProfile), 3.0f);
    EXPECT_EQ(key.GetFloat(L"kSet_CompressorFreq0"), 60.0f); // The default: no store has it.
    EXPECT_EQ(key.GetDword(L"kSet_StreamAnalogDeviceId"), 2u);
    EXPECT_EQ(key.GetBytes(L"kSet_StreamApplicationName"), BytesOf(kPlayer));
    for (const std::wstring set : {L"Render", L"RenderCommunication", L"Capture", L"Monitor"})
    {
        // The sets in the key are as empty as after a clear, although the owner reports a first
        // marked setting below. The marks of a new stream are thus the owner's own and are not
        // written to the key.
        EXPECT_EQ(key.GetBytes(L"Modified" + set), Bytes(36)) << set;
        EXPECT_EQ(key.GetBytes(L"Modified" + set + L"Extended"), Bytes(64)) << set;
    }
    EXPECT_EQ(FirstMarked(m_Owner), kSet_RenderBatchWriteState);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"StreamAdded", player, 5}));

    m_Owner.Destroy();
    EXPECT_THAT(StreamNames(), IsEmpty());
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"StreamRemoved", player, 5}));
}

TEST_F(StreamSettings, StreamsOfOneProgramTakeFreeNumbersAndShareOneHiddenEntry)
{
    // Number 2 is occupied, so four owners that each ask for 1 get 1, 3, 4 and 5.
    const RawValues taken = m_Tree.AddStream(2, L"other.exe").Values();
    std::vector<Event> expected;
    // The four spellings end in the same file name, after a backslash, nothing at all, a drive
    // colon and a slash. They must all lead to one entry.
    for (const auto& [path, number] :
         {std::pair{kPlayerPath, 1u}, {kPlayer, 3}, {L"D:player.exe", 4}, {L"\\\\server\\a.b/player.exe", 5}})
    {
        // The owner goes out of scope in each round without Destroy. Its key stays, which is why
        // number 1 is not free again in the next round and no StreamRemoved is among the events.
        CStreamSettings owner(m_Tree.ProductId());
        ASSERT_EQ(owner.Create(L"AnotherProduct", 1, kSetD_Render, path), kErr_None) << path;
        EXPECT_EQ(owner.GetStreamId(), number);
        expected.push_back({L"StreamAdded", PlayerId(), number});
    }

    EXPECT_EQ(m_Client.TakeEvents(), expected);
    EXPECT_EQ(m_Tree.Stream(2).Values(), taken);
    EXPECT_THAT(m_Tree.Key(L"Applications").SubKeys(), ElementsAre(L"Default", kPlayer));
    // The path is that of the first stream. The later ones, with other spellings, do not overwrite
    // it.
    EXPECT_EQ(m_Tree.Application(kPlayer).GetText(L"ExeFullPath"), kPlayerPath);
    EXPECT_FALSE(m_Tree.Application(kPlayer).HasValue(L"Visibility"));
}

TEST_F(StreamSettings, CreateUsesTheEntryThatAnotherStreamIsMakingAtTheSameMoment)
{
    // The other makes the key just before this stream does, and has filled it by the time that its store is needed.
    const GUID player = NewGuid();
    const CImportHook create(IMPORT(RegCreateKeyExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
        if (name == std::wstring(kPlayer))
        {
            m_Tree.Key(L"Applications").Create(kPlayer);
        }
        return original(key, name, rest...);
    });
    const CImportHook open(IMPORT(RegOpenKeyExW), [&](auto original, HKEY key, LPCWSTR path, auto... rest) {
        // RegOpenKeyExW may be called with a null path, and a string view must not be built from
        // null.
        if (path && std::wstring_view(path).ends_with(L"player.exe\\Store"))
        {
            m_Tree.AddApplication(kPlayer, m_Tree.DefaultProfile(), player);
        }
        return original(key, path, rest...);
    });

    ASSERT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_None);
    // The event carries the id that the other stream gave the entry, so Create has read it from
    // there and has not put one of its own in its place.
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"StreamAdded", player, 1}));
}

TEST_F(StreamSettings, CreateFailsWithoutAKeyThatItNeedsAndLeavesNoStream)
{
    // The id is chosen before any tree exists because the list below needs it to name the
    // profile's key.
    const GUID profile = NewGuid();
    for (const std::wstring& missing : Arguments{L"NotificationClients", L"Applications", L"Streams", L"GlobalControl",
                                                 L"Applications\\player.exe\\Store", L"Profiles\\" + GuidText(profile)})
    {
        SCOPED_TRACE(missing);
        const CSettingsTree tree;
        tree.AddApplication(kPlayer, tree.AddProfile(L"Music", profile));
        // A stream with the number that Create asks for is already there. It lets the snapshot
        // show that Destroy, called after a failed Create, does not delete a key that this owner
        // did not make.
        tree.AddStream(1, kPlayer);
        const CRawClient client(tree.Clients());
        // Each round removes one key from an otherwise complete tree, after everything that needs
        // the key has been set up. The snapshot follows the removal, so any difference later is
        // the work of Create or Destroy.
        tree.Root().DeleteTree(missing);
        const RawValues before = tree.Root().Snapshot();

        CStreamSettings owner(tree.ProductId());
        EXPECT_EQ(owner.Create(1, kSetD_Render, kPlayerPath), kErr_NotFound);
        owner.Destroy();
        EXPECT_EQ(tree.Root().Snapshot(), before);
    }
}

TEST_F(StreamSettings, AStreamThatCannotBeNamedOrWatchedIsNeitherKeptNorAnnounced)
{
    EXPECT_EQ(m_Owner.Create(1, kSetD_Render, L"C:\\Apps\\"), kErr_InvalidParameter);
    // Generic in both parameters, as the imports differ in type and in how they fail: the two
    // Create functions return null, the registry function an error code. The hook lives for a
    // single Create, so each failure is tried alone.
    const auto expectFailure = [&](auto import, auto failure) {
        const CImportHook hook(import, Returning(failure));
        EXPECT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_SystemError) << import.name;
    };
    expectFailure(IMPORT(CreateEventW), nullptr);
    expectFailure(IMPORT(CreateThread), nullptr);
    expectFailure(IMPORT(RegNotifyChangeKeyValue), ERROR_NOT_ENOUGH_MEMORY);

    EXPECT_THAT(StreamNames(), IsEmpty());
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
    // The application's entry outlives the failed attempts. Only the stream's own key is taken
    // back.
    EXPECT_TRUE(m_Tree.Application(kPlayer));
}

TEST_F(StreamSettings, RunningOutOfMemoryFailsCreateOrOpenAndLeavesNothingOpen)
{
    // No other text of Create or Open is as long as this name, so the one allocation that fails holds the name.
    const std::wstring name = std::wstring(150, L'p') + L".exe";
    const std::wstring path = L"C:\\Apps\\" + name;
    const auto failNameCopy = [&](auto operation) {
        const CImportHook hook(IMPORT(malloc), [&, failed = false](auto original, std::size_t size) mutable {
            // The name has 154 characters, so its copy with the terminator takes 155 * 2 = 310
            // bytes. The size is tested first, because the exchange would otherwise use up the
            // single failure on an unrelated allocation.
            return size == (name.size() + 1) * sizeof(wchar_t) && !std::exchange(failed, true) ? nullptr
                                                                                               : original(size);
        });
        return operation();
    };
    CLogCapture log(kLog_Error);

    EXPECT_EQ(failNameCopy([&] { return m_Owner.Create(1, kSetD_Render, path); }), kErr_OutOfMemory);
    EXPECT_THAT(log.TakeRecords(), ElementsAre(L"1 AudioGraphSettings::Registry::CStreamSettings::Create"));
    EXPECT_THAT(StreamNames(), IsEmpty());
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());

    // Open takes the name from the stream's key, so the key must carry the same long name for the
    // hook to match.
    m_Tree.AddStream(1, name);
    EXPECT_EQ(failNameCopy([&] { return m_Visitor.Open(1); }), kErr_OutOfMemory);
    EXPECT_THAT(log.TakeRecords(), Contains(L"1 AudioGraphSettings::Registry::CStreamSettings::Open"));
    // A write is refused as on an object that was not opened, which shows that the failed Open
    // kept no key.
    EXPECT_EQ(m_Visitor.WriteSetting(kSet_RenderMute, true), kErr_InvalidOperation);
}

TEST_F(StreamSettings, DestroyLeavesAStreamThatHasTakenOverItsNumber)
{
    CreateSettled();
    // The owner's key is deleted and another with the same number put in its place. The owner
    // still refers to the deleted one, so its read fails, and Destroy must not go by the number
    // alone.
    m_Tree.Key(L"Streams").DeleteTree(L"1");
    m_Tree.AddStream(1, L"other.exe");

    float value = 0;
    EXPECT_EQ(m_Owner.ReadSetting(kSet_CompressorLevel, value), kErr_Unavailable);
    m_Owner.Destroy();
    EXPECT_THAT(StreamNames(), ElementsAre(L"1"));
}

// Streams was a link when the stream was made or opened, to the tree that it replaced, with another's stream in it.
TEST_F(StreamSettings, DestroyDeletesItsKeyAndNothingElseWhereALinkInPlaceOfStreamsLed)
{
    m_Tree.AddStream(2, L"other.exe");
    const CPlantedLink link(m_Tree.Root(), L"Streams", CPlantedLink::ETarget::Moved);
    for (const bool opened : {false, true})
    {
        SCOPED_TRACE(opened ? "opened" : "made");
        CStreamSettings& stream = opened ? m_Visitor : m_Owner;
        if (opened)
        {
            m_Tree.AddStream(1, kPlayer);
            ASSERT_EQ(m_Visitor.Open(1), kErr_None);
        }
        else
        {
            ASSERT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_None);
        }
        // The key has to be behind the link at this point. Otherwise the checks after Destroy
        // would hold without anything having been deleted there.
        ASSERT_TRUE(link.Target().HasKey(L"1"));

        stream.Destroy();
        EXPECT_TRUE(link.IsTargetWhole());
        EXPECT_TRUE(link.IsLinkThere());
    }
}

// What has taken the place of Streams since the stream was made holds a key of its number, which is not its own.
TEST_F(StreamSettings, DestroyLeavesWhatHasTakenThePlaceOfStreamsSince)
{
    {
        // Moved behind a link: the link leads to a copy of the stream's key, which went with the move.
        CreateSettled();
        const CPlantedLink link(m_Tree.Root(), L"Streams", CPlantedLink::ETarget::Moved);
        m_Owner.Destroy();
        EXPECT_TRUE(link.IsTargetWhole());
    }
    {
        // Made through a link, which has given way to a Streams with another owner's stream of the same number.
        m_Tree.Root().Create(L"Streams");
        const CPlantedLink link(m_Tree.Root(), L"Streams", CPlantedLink::ETarget::Moved);
        // The order matters: the stream is made in the link's target, then the link goes, then a
        // plain Streams with a foreign stream 1 appears. Destroy has to spare the key now found
        // under that path and still remove its own from the target.
        ASSERT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_None);
        link.RemoveLink();
        m_Tree.Root().Create(L"Streams");
        m_Tree.AddStream(1, L"other.exe");
        const RawValues before = m_Tree.Key(L"Streams").Snapshot();

        m_Owner.Destroy();
        EXPECT_EQ(m_Tree.Key(L"Streams").Snapshot(), before);
        EXPECT_FALSE(link.Target().HasKey(L"1"));
    }
}

TEST_F(StreamSettings, ClearingTheMarksOfOneDeviceLeavesTheOthers)
{
    CreateSettled();
    ASSERT_EQ(m_Visitor.Open(1), kErr_None);
    // The visitor's apply puts marks into the key for render and capture alike, so there is
    // something to clear and something to keep.
    ASSERT_EQ(m_Visitor.ApplyGlobalSettings(), kErr_None);
    RawValues expected = m_Tree.Stream(1).Values();

    // The snapshot was taken before this call, so the comparison below also shows that a refused
    // device changes nothing.
    EXPECT_EQ(m_Visitor.ClearModifiedSettings(static_cast<EAudioGraphSettingDevice>(3), kSetC_Control),
              kErr_InvalidParameter);
    EXPECT_EQ(m_Visitor.ClearModifiedSettings(kSetD_Render, kSetC_Control), kErr_None);

    // Of all the stream's values only the two render sets may differ, now empty. Everything else
    // is compared with what was there before.
    expected[L"ModifiedRender"].bytes = Bytes(36);
    expected[L"ModifiedRenderExtended"].bytes = Bytes(64);
    EXPECT_EQ(m_Tree.Stream(1).Values(), expected);
    EXPECT_EQ(FirstMarked(m_Visitor), kSet_NumSettings);
    EXPECT_EQ(FirstMarked(m_Visitor, kSetD_Capture), kSet_CaptureBatchWriteState);
}

// ---- Writes from another process

PROCESS_ROLE(StreamWriter)
{
    CStreamSettings stream(arguments[0]);
    ASSERT_EQ(stream.Open(1), kErr_None);
    EXPECT_EQ(stream.WriteSetting(kSet_CompressorLevel, std::stof(arguments[1])), kErr_None);
}

void WriteFromAnotherProcess(const CSettingsRoot& root, int level)
{
    // Waiting for the process to end means that the write is finished on return, so callers can
    // rely on it as a fixed point in their sequence.
    EXPECT_EQ(CChildProcess(StreamWriter, {root.ProductId(), std::to_wstring(level)}).Wait(), 0u);
}

TEST_F(StreamSettings, TheOwnerFindsAnotherProcessesMarkClearsItByReadingAndSleepsAgain)
{
    const CIdleThreads idle;
    CreateSettled();
    const CRawKey key = m_Tree.Stream(1);
    // Two threads must come to rest, those that the comments below call the worker and the
    // watcher.
    EXPECT_TRUE(idle.WaitFor(2));

    WriteFromAnotherProcess(m_Tree, 7);
    EXPECT_TRUE(IsMarked(key, L"ModifiedRender", kSet_CompressorLevel));
    EXPECT_EQ(TakeChange(m_Owner, kSet_CompressorLevel), 7.0f);

    // The mark leaves the key some time after the read has returned, so it has to be waited for.
    // Afterwards both threads must be idle again, since a clear that woke its own watcher over and
    // over would keep them busy.
    EXPECT_TRUE(WaitUntil([&] { return !IsMarked(key, L"ModifiedRender", kSet_CompressorLevel); }));
    EXPECT_TRUE(idle.WaitFor(2));
    m_Owner.Destroy();
}

TEST_F(StreamSettings, AWriteThatAnswersTheAnnouncementReachesTheOwner)
{
    // The value is stored first, then the other process writes while Create has not yet returned.
    // The write is seen only if the watch was set up before the announcement; with the opposite
    // order it would fall into the gap.
    const CImportHook hook(IMPORT(RegSetValueExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
        const LSTATUS status = original(key, name, rest...);
        if (name == std::wstring(L"StreamId"))
        {
            // A new owner has every mark. Without them, only the watcher can raise this one.
            EXPECT_EQ(m_Owner.ClearModifiedSettings(kSetD_Render, kSetC_Control), kErr_None);
            WriteFromAnotherProcess(m_Tree, 7);
        }
        return status;
    });

    ASSERT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_None);
    EXPECT_EQ(TakeChange(m_Owner, kSet_CompressorLevel), 7.0f);
}

TEST_F(StreamSettings, AWriteUnderAMarkThatIsAboutToBeClearedReachesTheOwner)
{
    // The watcher's, which waits for values. The announcement watches for keys.
    std::atomic<HANDLE> changeEvent = nullptr;
    const CImportHook watch(IMPORT(RegNotifyChangeKeyValue),
                            [&](auto original, HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL async) {
                                if ((filter & REG_NOTIFY_CHANGE_LAST_SET) != 0)
                                {
                                    changeEvent = event;
                                }
                                return original(key, subtree, filter, event, async);
                            });

    // The worker wakes only after the second write, and the watcher only after the worker has cleared the mark.
    const CSignal read;
    const CSignal written;
    const CSignal cleared;
    // Holds a thread back after its wait has ended. The watcher, known by its event, passes freely
    // until read is set and then waits for cleared; any other waiter is held until written is set.
    const CImportHook wait(IMPORT(WaitForMultipleObjects),
                           [&](auto original, DWORD count, const HANDLE* events, auto... rest) {
                               const DWORD result = original(count, events, rest...);
                               const bool isWatcher = std::count(events, events + count, changeEvent.load()) > 0;
                               EXPECT_TRUE(isWatcher ? !read.IsSet() || cleared.Wait() : written.Wait());
                               return result;
                           });

    CreateSettled();
    // Both writes use the same mark. Value 1 is read while the worker is held, value 2 arrives
    // under the mark still set, and then the worker clears it. The second write now has no mark
    // left in the key, and the owner must report it all the same.
    WriteFromAnotherProcess(m_Tree, 1);
    EXPECT_EQ(TakeChange(m_Owner, kSet_CompressorLevel), 1.0f);
    read.Set();
    WriteFromAnotherProcess(m_Tree, 2);
    written.Set();
    EXPECT_TRUE(WaitUntil([&] { return !IsMarked(m_Tree.Stream(1), L"ModifiedRender", kSet_CompressorLevel); }));
    cleared.Set();

    EXPECT_EQ(TakeChange(m_Owner, kSet_CompressorLevel), 2.0f);
    // The owner is a member and outlives this test's locals, which the hooks refer to, so it is
    // shut down while they still exist.
    m_Owner.Destroy();
}

constexpr int kBursts = 40;

// Each burst lasts a little longer than the one before, so that they end at every stage of the owner's batches.
// A burst counts upwards, and its last value is its own number, negated.
PROCESS_ROLE(BurstWriter)
{
    CStreamSettings stream(arguments[0]);
    ASSERT_EQ(stream.Open(1), kErr_None);
    const CRawKey acknowledgements = CSettingsRoot(arguments[0]).Root();
    for (int burst = 1; burst <= kBursts; ++burst)
    {
        // Burst 1 lasts 2 ms and burst 40 lasts 80 ms, 1640 ms of writing in all.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * burst);
        for (float level = 0; std::chrono::steady_clock::now() < end; ++level)
        {
            ASSERT_EQ(stream.WriteSetting(kSet_CompressorLevel, level), kErr_None);
        }
        // The levels of a burst start at 0 and rise, so a negative value can only be the last one,
        // and its number tells which burst it ends.
        ASSERT_EQ(stream.WriteSetting(kSet_CompressorLevel, static_cast<float>(-burst)), kErr_None);
        // The next burst must wait for the reader. It would otherwise overwrite a last value that
        // has not been read yet.
        ASSERT_TRUE(WaitUntil([&] { return acknowledgements.GetDword(L"Burst") == burst; }));
    }
}

TEST_F(StreamSettings, TheLastWriteOfEveryBurstReachesTheOwner)
{
    CreateSettled();
    const CChildProcess writer(BurstWriter, {m_Tree.ProductId()});
    for (int burst = 1; burst <= kBursts; ++burst)
    {
        // Levels may be skipped or read in any number, but the last value has to arrive. If it is
        // lost, TakeChange records a failure when its wait runs out, and the assertion turns that
        // into an end of the loop.
        while (TakeChange(m_Owner, kSet_CompressorLevel) != static_cast<float>(-burst))
        {
            ASSERT_FALSE(HasFailure()) << "burst " << burst;
        }
        m_Tree.Root().SetDword(L"Burst", burst);
    }
    EXPECT_EQ(writer.Wait(), 0u);
}

// ---- Everybody else

TEST_F(StreamSettings, OpenFindsWhoseStreamItIsAndWhetherItStillRuns)
{
    CreateSettled();
    ASSERT_EQ(m_Visitor.Open(1), kErr_None);
    GUID id = {};
    EXPECT_EQ(m_Visitor.GetApplicationGUID(id), kErr_None);
    EXPECT_EQ(id, PlayerId());

    // The stream has no device until the owner sets one. The visitor then sees it without opening
    // the stream again.
    EXPECT_EQ(m_Visitor.GetDeviceGUID(id), kErr_NotFound);
    EXPECT_EQ(m_Owner.SetDeviceGUID(IID_IUnknown), kErr_None);
    EXPECT_EQ(m_Tree.Stream(1).GetGuid(L"DeviceId"), IID_IUnknown);
    EXPECT_EQ(m_Visitor.GetDeviceGUID(id), kErr_None);
    EXPECT_EQ(id, IID_IUnknown);

    bool present = false;
    EXPECT_EQ(m_Visitor.IsStreamPresent(present), kErr_None);
    EXPECT_TRUE(present);
    {
        const CLogCapture log;
        // A key that cannot be opened for another reason than its absence is an error, not the
        // answer that the stream is gone. Error 5 in the log is ERROR_ACCESS_DENIED.
        const CImportHook hook(IMPORT(RegOpenKeyExW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ(m_Visitor.IsStreamPresent(present), kErr_CannotOpen);
        EXPECT_TRUE(log.Has(L"Error when open regkey 1 (error: 5) !"));
    }
    m_Owner.Destroy();
    EXPECT_EQ(m_Visitor.IsStreamPresent(present), kErr_None);
    EXPECT_FALSE(present);
}

TEST_F(StreamSettings, OpenRefusesAStreamWithoutAProperApplicationAndStaysClosed)
{
    EXPECT_EQ(m_Visitor.Open(1), kErr_NotFound);

    // This entry has no AppId. The two ids set next lie where a careless lookup would end up: a
    // name with a backslash at Default\Store, an empty one at Applications itself. Such names must
    // be refused even though an id could be found.
    m_Tree.Key(L"Applications").Create(L"unfinished.exe");
    m_Tree.Key(L"Applications\\Default\\Store").SetGuid(L"AppId", NewGuid());
    m_Tree.Key(L"Applications").SetGuid(L"AppId", NewGuid());
    // The length is given for the name that starts with a null character, as the constructor would
    // otherwise stop there and make it an empty string.
    const std::pair<std::wstring, EErrorCode> cases[] = {
        {L"unknown.exe", kErr_NotFound},
        {L"unfinished.exe", kErr_NotFound},
        {L"Default\\Store", kErr_InvalidParameter},
        {L"", kErr_InvalidParameter},
        {std::wstring(L"\0Default", 8), kErr_InvalidParameter},
        {std::wstring(256, L'x'), kErr_InvalidParameter},
    };
    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE(name);
        m_Tree.AddStream(1, name);
        EXPECT_EQ(m_Visitor.Open(1), expected);
        EXPECT_EQ(m_Visitor.WriteSetting(kSet_RenderMute, true), kErr_InvalidOperation);
        EXPECT_EQ(m_Visitor.ApplyApplicationSettings(), kErr_InvalidOperation);
    }
}

TEST_F(StreamSettings, EachApplyCopiesAndMarksItsOwnLayer)
{
    CreateSettled();
    ASSERT_EQ(m_Visitor.Open(1), kErr_None);
    // This is not the player's own profile: ApplyProfileSettings copies whichever profile it is
    // given.
    const GUID music = m_Tree.AddProfile(L"Music");
    const struct
    {
        CRawKey store;
        const wchar_t* name;
        EAudioGraphSetting id;
        std::function<EErrorCode()> apply;
    } layers[] = {
        {m_Tree.GlobalStore(), kOfGlobal, kSet_CompressorBandNbr, [&] { return m_Visitor.ApplyGlobalSettings(); }},
        {m_Tree.Application(kPlayer).Open(L"Store"), kOfApplication, kSet_RenderVolumeSupportDB,
         [&] { return m_Visitor.ApplyApplicationSettings(); }},
        {m_Tree.ProfileStore(music), kOfProfile, kSet_CompressorLevel,
         [&] { return m_Visitor.ApplyProfileSettings(music); }},
    };
    for (const auto& layer : layers)
    {
        // One DWORD serves integer and float settings alike, because the copy keeps the bits. Read
        // as a float they are 2.0.
        layer.store.SetDword(layer.name, 0x40000000);
    }

    const CRawKey key = m_Tree.Stream(1);
    for (const auto& layer : layers)
    {
        SCOPED_TRACE(layer.name);
        // All the stores were changed before the first apply, so an earlier apply that copied or
        // marked more than its own layer would show here.
        EXPECT_NE(key.GetDword(layer.name), 0x40000000u);
        EXPECT_FALSE(IsMarked(key, L"ModifiedRender", layer.id));
        EXPECT_EQ(layer.apply(), kErr_None);
        EXPECT_EQ(key.GetDword(layer.name), 0x40000000u);
        EXPECT_TRUE(IsMarked(key, L"ModifiedRender", layer.id));
    }
    EXPECT_EQ(m_Visitor.ApplyProfileSettings(NewGuid()), kErr_NotFound);
}

TEST_F(StreamSettings, TheGlobalProfileGovernsWhileInUseAndIsTheDefaultUntilOneIsChosen)
{
    const GUID own = m_Tree.AddProfile(L"Own");
    const GUID global = m_Tree.AddProfile(L"Global");
    m_Tree.AddApplication(kPlayer, own);
    float level = 0;
    // The values tell the profiles apart: own has 1, global 2 and the default 3.
    for (const GUID& profile : {own, global, m_Tree.DefaultProfile()})
    {
        m_Tree.ProfileStore(profile).SetFloat(kOfProfile, ++level);
    }
    // Makes and destroys a stream each time, as the profile is looked up by Create. Both the id
    // reported and the value copied must be those of the expected profile.
    const auto expectProfile = [&](const GUID& expected) {
        GUID id = {};
        ASSERT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_None);
        EXPECT_EQ(m_Owner.GetProfileGUID(id), kErr_None);
        EXPECT_EQ(id, expected);
        EXPECT_EQ(m_Tree.Stream(1).GetFloat(kOfProfile), m_Tree.ProfileStore(expected).GetFloat(kOfProfile));
        m_Owner.Destroy();
    };

    const CRawKey applications = m_Tree.Key(L"Applications");
    expectProfile(own);
    // With the flag at 1 the player's own profile is ignored. An absent or empty GlobalProfileId
    // leads to the default profile. Setting the flag back to 0 brings the own profile back,
    // although the global id is still stored.
    applications.SetDword(L"UseGlobalProfile", 1);
    expectProfile(m_Tree.DefaultProfile());
    applications.SetText(L"GlobalProfileId", L"");
    expectProfile(m_Tree.DefaultProfile());
    applications.SetGuid(L"GlobalProfileId", global);
    expectProfile(global);
    applications.SetDword(L"UseGlobalProfile", 0);
    expectProfile(own);

    // One byte is no DWORD. Create reports an unreadable flag and does not fall back to either
    // profile.
    applications.SetBytes(L"UseGlobalProfile", {1});
    EXPECT_EQ(m_Owner.Create(1, kSetD_Render, kPlayerPath), kErr_InvalidParameter);
}

// ---- Visibility

class StreamVisibility : public StreamSettings
{
protected:
    // The player's entry exists from here on, hidden, and the announcement of the stream has been
    // taken, so the tests see only events that the rule causes.
    StreamVisibility() { CreateSettled(); }

    // Calls the owner that many times, each after the pause.
    void Play(int calls, DWORD pauseMs)
    {
        // The hook ends with each Play but m_Now goes on, so several Plays in a row form one
        // continuous run of time.
        const CImportHook clock(IMPORT(GetTickCount), [&](auto) { return m_Now; });
        for (int call = 0; call < calls; ++call)
        {
            m_Now += pauseMs;
            m_Owner.UpdateApplicationVisibility();
        }
    }

    CRawKey Entry() const { return m_Tree.Application(kPlayer); }

    DWORD m_Now = MAXDWORD - 5000; // The tick count wraps during a test.
};

TEST_F(StreamVisibility, AnEntryShowsOnceAfterMoreThanThreeSecondsWithoutAPause)
{
    const CLogCapture log;
    // The first call starts the count, so 31 calls span 30 * 100 = 3000 ms, which is not yet more
    // than three seconds. The gap of 101 ms counts as a pause and starts again, and 30 more calls
    // reach 3000 once more. The clock wraps to 0 on the 18th of these.
    Play(31, 100);
    Play(1, 101);
    Play(30, 100);
    EXPECT_FALSE(Entry().HasValue(L"Visibility"));
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());

    // One more millisecond makes 3001, and the entry shows.
    Play(1, 1);
    EXPECT_EQ(Entry().GetDword(L"Visibility"), 1u);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"ApplicationAdded", PlayerId()}));
    EXPECT_THAT(log.Entries(), ElementsAre(L"TimeDiff: 3001"));

    // Hidden again by hand, the entry stays hidden through another 100 calls without a pause: the
    // rule acts once for an owner.
    Entry().SetDword(L"Visibility", 0);
    Play(100, 50);
    EXPECT_EQ(Entry().GetDword(L"Visibility"), 0u);
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

TEST_F(StreamVisibility, AVisibleEntryIsLeftAloneAndEndsTheRule)
{
    // A value other than 0 counts as visible, so 2 is not replaced by 1. Having found the entry
    // visible, the owner also stops looking, and hiding it afterwards does not bring it back.
    Entry().SetDword(L"Visibility", 2);
    Play(100, 50);
    EXPECT_EQ(Entry().GetDword(L"Visibility"), 2u);

    Entry().SetDword(L"Visibility", 0);
    Play(100, 50);
    EXPECT_THAT(m_Client.TakeEvents(), IsEmpty());
}

TEST_F(StreamVisibility, AnUnreadableFlagCountsAsHidden)
{
    // A single byte cannot be read as a DWORD. The rule then runs as for a hidden entry and
    // replaces the value with a proper 1.
    Entry().SetBytes(L"Visibility", {1});
    Play(100, 50);
    EXPECT_EQ(Entry().GetDword(L"Visibility"), 1u);
    EXPECT_THAT(m_Client.TakeEvents(), ElementsAre(Event{L"ApplicationAdded", PlayerId()}));
}

} // namespace
} // namespace Testing
