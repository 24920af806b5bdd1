// Two processes write one setting of one profile at the same moment, round after round, while a stream of that
// profile lives. Whichever wins, the stream must end with the value that the profile's store ends with.

#include "persistence/scopes/stream_settings.h"
#include "tests/support/child_process.h"
#include "tests/support/com_client.h"

#include <thread>

namespace Testing
{
namespace
{

constexpr DWORD kRounds = 2000;
constexpr EAudioGraphSetting kShared = kSet_EQ1kHzGainDB;
constexpr wchar_t kSharedName[] = L"kSet_EQ1kHzGainDB";

// One step of the writers' hand-shake, between processes of one product. It lets one waiter through for each time
// that it is set, and each has one setter and one waiter, which take turns.
class CTurn
{
public:
    CTurn(const CSettingsRoot& root, const std::wstring& name)
        : m_Event(CreateEventW(nullptr, FALSE, FALSE, (std::wstring(root.ProductId()) + L'.' + name).c_str()))
    {
    }
    ~CTurn() { CloseHandle(m_Event); }
    CTurn(const CTurn&) = delete;
    CTurn& operator=(const CTurn&) = delete;

    HANDLE Get() const { return m_Event; }
    void Set() const { SetEvent(m_Event); }
    [[nodiscard]] bool Wait() const { return WaitForHandle(m_Event); }

private:
    HANDLE m_Event;
};

// Writer 0 is the test, writer 1 its rival. No value is written twice.
float ValueOf(DWORD writer, DWORD round)
{
    return static_cast<float>(round * 2 + writer + 1);
}

ComPtr<ICVSetting> OpenShared(const ComPtr<ICVControl>& control)
{
    return OpenSetting(Get(control, &ICVControl::OpenDefaultProfile), kShared);
}

// Writes once a round, as soon as both writers are ready, and then does what it must after each.
template <class AfterEach>
void WriteInTurns(const CSettingsRoot& root, const ComPtr<ICVSetting>& setting, DWORD writer, AfterEach&& afterEach)
{
    const CTurn ready(root, L"Ready" + std::to_wstring(writer));
    const CTurn go(root, L"Go" + std::to_wstring(writer));
    for (DWORD round = 0; round < kRounds; ++round)
    {
        ready.Set();
        ASSERT_TRUE(go.Wait());
        EXPECT_EQ(setting->SetFloatSetting(ValueOf(writer, round)), S_OK);
        afterEach(round);
    }
}

PROCESS_ROLE(Rival)
{
    const CApartment apartment;
    const CSettingsRoot root(arguments[0]);
    const ComPtr<ICVControl> control = CreateControl(root);
    const CTurn wrote(root, L"Wrote");
    WriteInTurns(root, OpenShared(control), 1, [&](DWORD) { wrote.Set(); });
}

// Lets both writers go at once, each round as soon as both are ready.
void Pace(const CSettingsRoot& root)
{
    const CTurn ready[] = {{root, L"Ready0"}, {root, L"Ready1"}};
    const CTurn go[] = {{root, L"Go0"}, {root, L"Go1"}};
    const HANDLE both[] = {ready[0].Get(), ready[1].Get()};
    for (DWORD round = 0; round < kRounds; ++round)
    {
        ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, static_cast<DWORD>(kDeadline.count())), WAIT_OBJECT_0);
        go[round % 2].Set(); // Neither has the start every time.
        go[(round + 1) % 2].Set();
    }
}

TEST(ConcurrentWrites, LeaveTheStreamWithTheValueOfTheStore)
{
    const CApartment apartment;
    const CSettingsTree tree;
    AudioGraphSettings::Registry::CStreamSettings owner(tree.ProductId());
    ASSERT_EQ(owner.Create(1, kSetD_Render, L"Default"), kErr_None);
    const CRawKey store = tree.ProfileStore(tree.DefaultProfile());
    const CRawKey stream = tree.Stream(owner.GetStreamId());

    const ComPtr<ICVControl> control = CreateControl(tree);
    const ComPtr<ICVSetting> setting = OpenShared(control);
    const CTurn wrote(tree, L"Wrote");
    const CChildProcess rival(Rival, {tree.ProductId()});
    std::jthread pacer([&] { Pace(tree); });

    DWORD apart = 0;
    WriteInTurns(tree, setting, 0, [&](DWORD round) {
        ASSERT_TRUE(wrote.Wait());
        const std::optional<float> stored = store.GetFloat(kSharedName);
        ASSERT_TRUE(stored == ValueOf(0, round) || stored == ValueOf(1, round)) << "round " << round;
        apart += stream.GetFloat(kSharedName) != stored ? 1 : 0;
    });
    EXPECT_EQ(apart, 0u) << "rounds of " << kRounds << " that left the store and the stream apart";

    EXPECT_EQ(rival.Wait(), 0u);
    owner.Destroy();
}

} // namespace
} // namespace Testing
