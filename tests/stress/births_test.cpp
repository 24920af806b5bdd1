// Streams are born while another process changes what governs them. Each stream must end with the values of the
// stores that govern it: either it loaded after the change, or it loaded again what the change stored, or the change
// found it, even before the other process had heard of it. And a birth holds the store writes' mutex for none of its
// loads, so that changes do not wait for births.

#include "persistence/engine/store_write_mutex.h"
#include "persistence/scopes/stream_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/com_client.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/turn.h"

#include <cstring>
#include <functional>
#include <iostream>
#include <list>
#include <thread>

namespace Testing
{
namespace
{

using AudioGraphSettings::Registry::CStoreWriteMutex;
using AudioGraphSettings::Registry::CStreamSettings;

constexpr EAudioGraphSetting kBand = kSet_EQ1kHzGainDB;
constexpr wchar_t kBandName[] = L"kSet_EQ1kHzGainDB";
// A setting of the global store and one of the application's, beside the band of the profiles.
constexpr EAudioGraphSetting kGate = kSet_NoiseGateThresholdDB;
constexpr wchar_t kGateName[] = L"kSet_NoiseGateThresholdDB";
constexpr EAudioGraphSetting kVolume = kSet_RenderVolumeSupportDB;
constexpr wchar_t kVolumeName[] = L"kSet_RenderVolumeSupportDB";
constexpr wchar_t kApplication[] = L"Default";
constexpr DWORD kTrials = 10;
constexpr DWORD kBirths = 16;

// The two profiles that the changes choose between, the first to begin with.
constexpr GUID kProfiles[] = {{1, 0, 0, {0xD}}, {2, 0, 0, {0xD}}};

// Change n of a test: each differs from the one before.
using Step = std::function<HRESULT(DWORD n)>;

// What the other process does again and again while the streams are born, and how the test sets the tree up.
struct Change
{
    const char* name;
    Step (*prepare)(const ComPtr<ICVControl>& control);
    void (*setUp)(const CSettingsRoot& root);
};

void PrintTo(const Change& change, std::ostream* stream)
{
    *stream << change.name;
}

std::wstring NameOf(const Change& change)
{
    return {change.name, change.name + std::strlen(change.name)};
}

void FollowTheApplicationsOwnProfile(const CSettingsRoot& root)
{
    root.Key(L"Applications").SetDword(L"UseGlobalProfile", 0);
    root.Application(kApplication).SetGuid(L"ProfileId", kProfiles[0]);
}

// The profile that change n chooses.
template <class Interface>
Step Choose(const ComPtr<ICVControl>& control, const ComPtr<Interface>& chooser,
            HRESULT (Interface::*choose)(ICVProfile*))
{
    const auto profiles = std::make_shared<std::vector<ComPtr<ICVProfile>>>();
    for (const GUID& id : {kProfiles[1], kProfiles[0]})
    {
        profiles->push_back(Get(control, &ICVControl::OpenProfile, id));
    }
    return [=](DWORD n) { return (chooser.Get()->*choose)((*profiles)[n % 2].Get()); };
}

const Change kChanges[] = {
    {"GlobalProfile",
     [](const ComPtr<ICVControl>& control) { return Choose(control, control, &ICVControl::SetGlobalProfile); },
     [](const CSettingsRoot& root) {
         root.Key(L"Applications").SetDword(L"UseGlobalProfile", 1);
         root.Key(L"Applications").SetGuid(L"GlobalProfileId", kProfiles[0]);
     }},
    {"ApplicationProfile",
     [](const ComPtr<ICVControl>& control) {
         return Choose(control, Get(control, &ICVControl::OpenApplication, CBstr(kApplication)),
                       &ICVApplication::SetProfile);
     },
     FollowTheApplicationsOwnProfile},
    {"SettingWrite",
     [](const ComPtr<ICVControl>& control) -> Step {
         const ComPtr<ICVSetting> band = OpenSetting(Get(control, &ICVControl::OpenProfile, kProfiles[0]), kBand);
         return [=](DWORD n) { return band->SetFloatSetting(static_cast<float>(n + 1)); };
     },
     FollowTheApplicationsOwnProfile},
};

// A write of one setting of a store that governs the streams, value n.
template <class Owner>
Step WriteInto(const ComPtr<Owner>& owner, EAudioGraphSetting id)
{
    const ComPtr<ICVSetting> setting = OpenSetting(owner, id);
    return [=](DWORD n) { return setting->SetFloatSetting(-static_cast<float>(n % 40 + 11)); };
}

// The changes of the other stores, which the test of a change during a birth's loads makes too.
const Change kOtherChanges[] = {
    {"GlobalSettingWrite", [](const ComPtr<ICVControl>& control) { return WriteInto(control, kGate); },
     FollowTheApplicationsOwnProfile},
    {"ApplicationSettingWrite",
     [](const ComPtr<ICVControl>& control) {
         return WriteInto(Get(control, &ICVControl::OpenApplication, CBstr(kApplication)), kVolume);
     },
     FollowTheApplicationsOwnProfile},
};

const Change& FindChange(const std::wstring& name)
{
    const auto named = [&](const Change& change) { return NameOf(change) == name; };
    const Change* found = std::ranges::find_if(kChanges, named);
    return found != std::end(kChanges) ? *found : *std::ranges::find_if(kOtherChanges, named);
}

// A new global profile is broadcast, and would reach the controls of the tests that run beside this one.
CImportHook DropTheBroadcast()
{
    return CImportHook(ServerModule(), IMPORT(PostMessageW), [](auto original, HWND to, auto... rest) {
        return to == HWND_BROADCAST || original(to, rest...);
    });
}

// What a process that makes the changes holds: the product ID and the name of the change are its first arguments.
struct CChanging
{
    explicit CChanging(const Arguments& arguments)
        : root(arguments[0]), control(CreateControl(root)), step(FindChange(arguments[1]).prepare(control))
    {
    }

    const CApartment apartment;
    const CSettingsRoot root;
    const CImportHook noBroadcast = DropTheBroadcast();
    const ComPtr<ICVControl> control;
    const Step step; // Makes change n.
};

// Changes again and again in each trial, from when the test says go until it says stop.
PROCESS_ROLE(Changer)
{
    const CChanging changing(arguments);
    const CSettingsRoot& root = changing.root;
    const CTurn ready(root, L"Ready");
    const CTurn go(root, L"Go");
    const CTurn stop(root, L"Stop");
    const CTurn done(root, L"Done");
    DWORD n = 0;
    for (DWORD trial = 0; trial < kTrials; ++trial)
    {
        ready.Set();
        ASSERT_TRUE(go.Wait());
        do
        {
            EXPECT_EQ(changing.step(n++), S_OK);
        } while (!stop.IsSet());
        done.Set();
    }
}

// The store that governs the application's streams now.
CRawKey GoverningStore(const CSettingsRoot& root)
{
    const CRawKey applications = root.Key(L"Applications");
    const std::optional<GUID> profile = applications.GetDword(L"UseGlobalProfile") == 1u
                                            ? applications.GetGuid(L"GlobalProfileId")
                                            : root.Application(kApplication).GetGuid(L"ProfileId");
    return root.ProfileStore(profile.value());
}

class Births : public testing::TestWithParam<Change>
{
};

INSTANTIATE_TEST_SUITE_P(, Births, testing::ValuesIn(kChanges), testing::PrintToStringParamName());

TEST_P(Births, DuringChangesInAnotherProcessEndWithTheValuesOfTheirStore)
{
    const Change& change = GetParam();
    const CSettingsTree tree;
    for (std::size_t profile = 0; profile < std::size(kProfiles); ++profile)
    {
        tree.AddProfile(L"Choice", kProfiles[profile]);
        tree.ProfileStore(kProfiles[profile]).SetFloat(kBandName, -static_cast<float>(profile + 1));
    }
    change.setUp(tree);

    const CTurn ready(tree, L"Ready");
    const CTurn go(tree, L"Go");
    const CTurn stop(tree, L"Stop");
    const CTurn done(tree, L"Done");
    const CChildProcess changer(Changer, {tree.ProductId(), NameOf(change)});

    DWORD trialsApart = 0;
    DWORD streamsApart = 0;
    for (DWORD trial = 0; trial < kTrials; ++trial)
    {
        ASSERT_TRUE(ready.Wait());

        // Numbers of their own in each trial, so that none is taken before the end of the last is heard of.
        std::list<CStreamSettings> streams;
        for (DWORD birth = 0; birth < kBirths; ++birth)
        {
            ASSERT_EQ(streams.emplace_back(tree.ProductId()).Create(trial * 100 + 1, kSetD_Render, kApplication),
                      kErr_None);
            if (birth == 0)
            {
                go.Set();
            }
        }
        stop.Set();
        ASSERT_TRUE(done.Wait());

        const std::optional<float> stored = GoverningStore(tree).GetFloat(kBandName);
        DWORD apart = 0;
        for (CStreamSettings& stream : streams)
        {
            apart += tree.Stream(stream.GetStreamId()).GetFloat(kBandName) != stored ? 1 : 0;
            stream.Destroy();
        }
        trialsApart += apart > 0 ? 1 : 0;
        streamsApart += apart;
    }
    EXPECT_EQ(streamsApart, 0u) << "of " << kTrials * kBirths << " streams were left behind, in " << trialsApart
                                << " of " << kTrials << " trials";
    EXPECT_EQ(changer.Wait(), 0u);
}

// Makes change n each time that the test cues it, until it has made as many as the test said. Its control, which the
// streams tell of their coming and going, stays until the test is finished with them.
PROCESS_ROLE(ChangerOnCue)
{
    const CChanging changing(arguments);
    const CTurn cue(changing.root, L"Cue");
    const CTurn changed(changing.root, L"Changed");
    const CTurn finished(changing.root, L"Finished");
    for (DWORD n = 0, changes = std::stoul(arguments[2]); n < changes; ++n)
    {
        ASSERT_TRUE(cue.Wait());
        EXPECT_EQ(changing.step(n), S_OK);
        changed.Set();
    }
    EXPECT_TRUE(finished.Wait());
}

// Whether another thread could take the store writes' mutex at the moments that it is asked to look.
class CMutexProbe
{
public:
    explicit CMutexProbe(const CSettingsRoot& root)
        : m_Mutex(CreateMutexW(nullptr, FALSE, CStoreWriteMutex::GetName(root.ProductId()).c_str())),
          m_Thread([this] { Run(); })
    {
    }
    ~CMutexProbe()
    {
        m_Stopping = true;
        SetEvent(m_Ask.Get());
        m_Thread.join();
    }
    CMutexProbe(const CMutexProbe&) = delete;
    CMutexProbe& operator=(const CMutexProbe&) = delete;

    void Look()
    {
        SetEvent(m_Ask.Get());
        if (!WaitForHandle(m_Answered.Get()))
        {
            ++m_Unanswered;
        }
    }

    int Looks() const { return m_Looks; }
    int Held() const { return m_Held + m_Unanswered; }

private:
    void Run()
    {
        while (WaitForHandle(m_Ask.Get()) && !m_Stopping)
        {
            ++m_Looks;
            if (WaitForSingleObject(m_Mutex.Get(), 0) == WAIT_OBJECT_0)
            {
                ReleaseMutex(m_Mutex.Get());
            }
            else
            {
                ++m_Held;
            }
            SetEvent(m_Answered.Get());
        }
    }

    CHandle m_Mutex;
    CHandle m_Ask{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    CHandle m_Answered{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    std::atomic<bool> m_Stopping = false;
    std::atomic<int> m_Looks = 0;
    std::atomic<int> m_Held = 0;
    std::atomic<int> m_Unanswered = 0;
    std::thread m_Thread;
};

class BirthsMeetingAChange : public testing::TestWithParam<Change>
{
};

std::vector<Change> AllChanges()
{
    std::vector<Change> all(std::begin(kChanges), std::end(kChanges));
    all.insert(all.end(), std::begin(kOtherChanges), std::end(kOtherChanges));
    return all;
}

INSTANTIATE_TEST_SUITE_P(, BirthsMeetingAChange, testing::ValuesIn(AllChanges()), testing::PrintToStringParamName());

// Each birth meets one change of another process, made once it has loaded all its stores and before it announces
// itself. The mutex must be free at each of its writes until then, and the stream must end with what its stores hold,
// its Create and Destroy recording just what those of a birth that met no change record.
TEST_P(BirthsMeetingAChange, LoadAgainWhatItStoredWithoutHoldingTheMutexForTheirLoads)
{
    constexpr DWORD kMeetings = 3;
    const Change& change = GetParam();
    const CSettingsTree tree;
    for (std::size_t profile = 0; profile < std::size(kProfiles); ++profile)
    {
        tree.AddProfile(L"Choice", kProfiles[profile]);
        tree.ProfileStore(kProfiles[profile]).SetFloat(kBandName, -static_cast<float>(profile + 1));
    }
    tree.GlobalStore().SetFloat(kGateName, -45);
    tree.Application(kApplication).Open(L"Store").SetFloat(kVolumeName, -1);
    change.setUp(tree);

    const CTurn cue(tree, L"Cue");
    const CTurn changed(tree, L"Changed");
    const CTurn finished(tree, L"Finished");
    const CChildProcess changer(ChangerOnCue, {tree.ProductId(), NameOf(change), std::to_wstring(kMeetings)});

    for (DWORD meeting = 0; meeting < kMeetings; ++meeting)
    {
        // Those of its engine's threads come whenever they come.
        CLogCapture log(kLog_Error, GetCurrentThreadId());
        CStreamSettings alone(tree.ProductId());
        ASSERT_EQ(alone.Create(meeting * 100 + 1, kSetD_Render, kApplication), kErr_None);
        alone.Destroy();
        const std::vector<std::wstring> recordedAlone = log.TakeRecords();

        CStreamSettings stream(tree.ProductId());
        bool cued = false;
        bool answered = true;
        EErrorCode created = kErr_None;
        CMutexProbe probe(tree);
        {
            const CImportHook hook(IMPORT(RegSetValueExW), [&](auto original, HKEY key, LPCWSTR name, auto... rest) {
                if (name && std::wstring_view(name).starts_with(L"kSet_") && !cued)
                {
                    probe.Look();
                    if (std::wstring_view(name) == L"kSet_StreamAnalogDeviceId")
                    {
                        cued = true;
                        cue.Set();
                        answered = changed.Wait();
                    }
                }
                return original(key, name, rest...);
            });
            created = stream.Create(meeting * 100 + 51, kSetD_Render, kApplication);
        }
        ASSERT_EQ(created, kErr_None);
        ASSERT_TRUE(cued && answered);
        EXPECT_GT(probe.Looks(), 100);
        EXPECT_EQ(probe.Held(), 0) << "of " << probe.Looks() << " looks during the loads found the mutex held";

        const CRawKey written = tree.Stream(stream.GetStreamId());
        EXPECT_EQ(written.GetFloat(kBandName), GoverningStore(tree).GetFloat(kBandName));
        EXPECT_EQ(written.GetFloat(kGateName), tree.GlobalStore().GetFloat(kGateName));
        EXPECT_EQ(written.GetFloat(kVolumeName), tree.Application(kApplication).Open(L"Store").GetFloat(kVolumeName));
        stream.Destroy();
        const std::vector<std::wstring> recorded = log.TakeRecords();
        const auto [mine, theirs] = std::ranges::mismatch(recorded, recordedAlone);
        EXPECT_TRUE(mine == recorded.end() && theirs == recordedAlone.end())
            << "the birth recorded " << recorded.size() << " records, and one that met no change "
            << recordedAlone.size() << "; the first that differs is number " << mine - recorded.begin() << ", "
            << (mine != recorded.end() ? *mine : L"none") << " against "
            << (theirs != recordedAlone.end() ? *theirs : L"none");
    }
    finished.Set();
    EXPECT_EQ(changer.Wait(), 0u);
}

// Whether the module recorded, while this lived, that it went without the store writes' mutex.
class CPassingBy
{
public:
    explicit CPassingBy(HMODULE module)
        : m_Wide(module, IMPORT(OutputDebugStringW),
                 [seen = m_Seen](auto original, LPCWSTR line) {
                     *seen = *seen || std::wstring_view(line).find(L"CStoreWriteMutex") != std::wstring_view::npos;
                     original(line);
                 }),
          m_Narrow(module, IMPORT(OutputDebugStringA), [seen = m_Seen](auto original, LPCSTR line) {
              *seen = *seen || std::string_view(line).find("CStoreWriteMutex") != std::string_view::npos;
              original(line);
          })
    {
    }

    bool Seen() const { return *m_Seen; }

private:
    const std::shared_ptr<std::atomic<bool>> m_Seen = std::make_shared<std::atomic<bool>>(false);
    const CImportHook m_Wide;
    const CImportHook m_Narrow;
};

constexpr DWORD kBurst = 64;
constexpr DWORD kBursts = 2;
constexpr auto kWritePause = std::chrono::milliseconds(20);

// Writes, every 20 ms until the test says stop, the band of the profile that governs the streams and then that of one
// that governs none. Tells how long its longest write took, in ms, and whether it went without the mutex.
PROCESS_ROLE(SteadyWriter)
{
    const CApartment apartment;
    const CSettingsRoot root(arguments[0]);
    const CPassingBy passingBy(ServerModule());
    const ComPtr<ICVControl> control = CreateControl(root);
    const ComPtr<ICVSetting> bands[] = {OpenSetting(Get(control, &ICVControl::OpenProfile, kProfiles[0]), kBand),
                                        OpenSetting(Get(control, &ICVControl::OpenProfile, kProfiles[1]), kBand)};
    const CTurn ready(root, L"Ready");
    const CTurn go(root, L"Go");
    const CTurn stop(root, L"Stop");
    const CTurn done(root, L"Done");
    for (DWORD burst = 0; burst < kBursts; ++burst)
    {
        ready.Set();
        ASSERT_TRUE(go.Wait());
        std::chrono::steady_clock::duration longest = {};
        for (DWORD n = 0; !stop.IsSet(); ++n)
        {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(bands[n % 2]->SetFloatSetting(static_cast<float>(n % 20)), S_OK);
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(kWritePause);
        }
        std::cout << "longest write " << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
                  << " ms\n"
                  << std::flush;
        done.Set();
    }
    EXPECT_FALSE(passingBy.Seen()) << "a write went without the store writes' mutex";
}

// Works on each stream on a thread of its own, all at once, and waits for them all.
template <class Work>
void AllAtOnce(std::list<CStreamSettings>& streams, Work work)
{
    const CHandle together(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> threads;
    for (CStreamSettings& stream : streams)
    {
        threads.emplace_back([&, index = static_cast<DWORD>(threads.size())] {
            std::ignore = WaitForHandle(together.Get());
            work(index, stream);
        });
    }
    SetEvent(together.Get());
    for (std::thread& thread : threads)
    {
        thread.join();
    }
}

// Many streams of one owner are born at once, on threads of their own, beside a steady writer in another process.
// None may go without the mutex, and every one must end with the value of the store that governs it.
TEST(BirthsInABurst, EndWithTheirStoreBesideASteadyWriterWithoutPassingTheMutexBy)
{
    const CSettingsTree tree;
    for (std::size_t profile = 0; profile < std::size(kProfiles); ++profile)
    {
        tree.AddProfile(L"Choice", kProfiles[profile]);
    }
    FollowTheApplicationsOwnProfile(tree);
    const CTurn ready(tree, L"Ready");
    const CTurn go(tree, L"Go");
    const CTurn stop(tree, L"Stop");
    const CTurn done(tree, L"Done");
    const CChildProcess writer(SteadyWriter, {tree.ProductId()});

    for (DWORD burst = 0; burst < kBursts; ++burst)
    {
        ASSERT_TRUE(ready.Wait());
        std::list<CStreamSettings> streams;
        std::vector<std::chrono::steady_clock::duration> took(kBurst);
        std::vector<EErrorCode> created(kBurst, kErr_None);
        const CPassingBy passingBy(GetModuleHandleW(nullptr));
        for (DWORD birth = 0; birth < kBurst; ++birth)
        {
            streams.emplace_back(tree.ProductId());
        }
        go.Set();
        const auto start = std::chrono::steady_clock::now();
        AllAtOnce(streams, [&](DWORD birth, CStreamSettings& stream) {
            const auto started = std::chrono::steady_clock::now();
            created[birth] = stream.Create(burst * 1000 + birth * 2 + 1, kSetD_Render, kApplication);
            took[birth] = std::chrono::steady_clock::now() - started;
        });
        const auto burstTook = std::chrono::steady_clock::now() - start;
        stop.Set();
        ASSERT_TRUE(done.Wait());

        EXPECT_FALSE(passingBy.Seen()) << "a birth went without the store writes' mutex";
        EXPECT_EQ(std::ranges::count(created, kErr_None), kBurst);
        const std::optional<float> stored = GoverningStore(tree).GetFloat(kBandName);
        DWORD apart = 0;
        for (CStreamSettings& stream : streams)
        {
            apart += tree.Stream(stream.GetStreamId()).GetFloat(kBandName) != stored ? 1 : 0;
        }
        AllAtOnce(streams, [](DWORD, CStreamSettings& stream) { stream.Destroy(); });
        EXPECT_EQ(apart, 0u) << "of " << kBurst << " streams were left apart from their store";
        const auto ms = [](auto duration) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
        };
        std::cout << kBurst << " births took " << ms(burstTook) << " ms, the longest " << ms(std::ranges::max(took))
                  << " ms\n";
    }
    EXPECT_EQ(writer.Wait(), 0u);
}
} // namespace
} // namespace Testing
