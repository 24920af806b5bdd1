// Measures the built DLL beside the bare platform calls for the same work. Each has a settings tree of its own.

#include "benchmarks/bare_calls.h"
#include "benchmarks/measuring.h"
#include "tests/support/child_process.h"
#include "tests/support/recording_clients.h"
#include "tests/support/registry_calls.h"

#include <cstdio>

using namespace Benchmark;
using namespace Testing;

namespace
{

void Require(bool holds, const char* what)
{
    if (!holds)
    {
        std::printf("The benchmark is void: %s.\n", what);
        ExitProcess(EXIT_FAILURE);
    }
}

// Tells the writer, in whichever process, when a listener was called.
class CArrival
{
public:
    explicit CArrival(const std::wstring& name)
        : m_Event(CreateEventW(nullptr, FALSE, FALSE, (name + L".Arrived").c_str())),
          m_Mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(double), name.c_str())),
          m_Time(static_cast<double*>(MapViewOfFile(m_Mapping, FILE_MAP_WRITE, 0, 0, 0)))
    {
    }

    ~CArrival()
    {
        UnmapViewOfFile(m_Time);
        CloseHandle(m_Mapping);
        CloseHandle(m_Event);
    }

    void Note() const
    {
        *m_Time = Now();
        SetEvent(m_Event);
    }

    double Wait() const
    {
        Require(WaitForHandle(m_Event), "a change never arrived");
        Sleep(1); // The listeners tidy up, which is not to count against the next trial.
        return *m_Time;
    }

private:
    HANDLE m_Event;
    HANDLE m_Mapping;
    double* m_Time;
};

void AddStreams(const CSettingsTree& tree, DWORD count)
{
    for (DWORD number = 1; number <= count; ++number)
    {
        const CRawKey stream = tree.AddStream(number, L"Default");
        stream.SetBytes(L"ModifiedRender", Bytes(36));
        stream.SetBytes(L"ModifiedRenderExtended", Bytes(64));
    }
}

// The setting that is measured, once through the library and once bare. Each writer is also a listener, as a control
// is.
class CWriters
{
public:
    explicit CWriters(DWORD streams)
        : m_Control(CreateControl(Prepare(m_LibraryTree, streams))),
          m_Setting(OpenSetting(Get(m_Control, &ICVControl::OpenDefaultProfile), kSet_EQ31HzGainDB)),
          m_BareSetting(Prepare(m_BareTree, streams))
    {
        Register(m_Control, m_Client);
        m_BareSetting.ListenAs(m_BareListener);
    }

    const CSettingsTree& LibraryTree() const { return m_LibraryTree; }
    const CSettingsTree& BareTree() const { return m_BareTree; }
    const CBareSetting& BareSetting() const { return m_BareSetting; }
    const CArrival& OwnArrival() const { return m_Arrival; }

    void Read() const
    {
        float value = 0;
        Require(m_Setting->GetFloatSetting(&value) == S_OK, "a read failed");
    }

    void Write() { Require(m_Setting->SetFloatSetting(++m_Value) == S_OK, "a write failed"); }
    void WriteBare() { m_BareSetting.Write(++m_Value); }

private:
    static const CSettingsTree& Prepare(const CSettingsTree& tree, DWORD streams)
    {
        tree.ProfileStore(tree.DefaultProfile()).SetFloat(kSettingName, 0);
        AddStreams(tree, streams);
        return tree;
    }

    const CSettingsTree m_LibraryTree;
    const CSettingsTree m_BareTree;
    const CArrival m_Arrival{m_BareTree.ProductId()};
    CClient m_Client{[this](const Event&) { m_Arrival.Note(); }};
    const ComPtr<ICVControl> m_Control;
    const ComPtr<ICVSetting> m_Setting;
    CBareSetting m_BareSetting;
    const CBareListener m_BareListener{m_BareTree, [this] { m_Arrival.Note(); }};
    float m_Value = 0;
};

void MeasureReads()
{
    const CWriters writers(0);
    const Trial read = Timed([&] { writers.Read(); });
    CComparison(20000, read, Timed([&] { writers.BareSetting().Read(); })).Print("read of a Float", 1.10);
    CComparison(20000, read, Timed([&] { writers.BareSetting().Query(); })).Print("  against one RegQueryValueExW");
}

void MeasureWrites(DWORD streams)
{
    CWriters writers(streams);
    const auto trial = [&](void (CWriters::*write)()) -> Trial {
        return [&, timed = Timed([&, write] { (writers.*write)(); })] {
            const double time = timed();
            writers.OwnArrival().Wait();
            return time;
        };
    };
    CComparison(streams < 64 ? 1000 : 300, trial(&CWriters::Write), trial(&CWriters::WriteBare))
        .Print("changed write, " + std::to_string(streams) + " streams", 1.20);
}

PROCESS_ROLE(Listeners)
{
    const CApartment apartment;
    const CArrival arrival(arguments[0]);
    CClient client([&](const Event&) { arrival.Note(); });
    const ComPtr<ICVControl> control = CreateControl(CSettingsRoot(arguments[0]));
    Register(control, client);
    const CBareListener bare(CSettingsRoot(arguments[1]), [&] { arrival.Note(); });

    arrival.Note();
    Sleep(INFINITE);
}

void MeasureDelivery()
{
    CWriters writers(0);
    const CArrival arrival(writers.LibraryTree().ProductId());
    const CChildProcess listeners(Listeners, {writers.LibraryTree().ProductId(), writers.BareTree().ProductId()});
    arrival.Wait();

    const auto trial = [&](void (CWriters::*write)()) -> Trial {
        return [&, write, timed = Timed([&, write] { (writers.*write)(); })] {
            const double start = Now();
            timed();
            return arrival.Wait() - start;
        };
    };
    const CComparison comparison(2000, trial(&CWriters::Write), trial(&CWriters::WriteBare));
    comparison.Print("from a write to the callback in another process", 1.25);
    comparison.Print("  99th percentile", 0, 99);
}

// Gives the bytes of heap that the control holds.
std::size_t MeasureInitialize(int profiles)
{
    const CSettingsTree tree;
    AddStreams(tree, 8);
    for (int number = 0; number < 20; ++number)
    {
        tree.AddEqPreset(L"Preset " + std::to_wstring(number), {});
    }
    for (int number = 1; number < 100; ++number)
    {
        tree.AddApplication(std::to_wstring(number) + L".exe", tree.DefaultProfile());
    }
    for (int number = 1; number < profiles; ++number)
    {
        tree.AddProfile(std::to_wstring(number));
    }

    std::size_t heap = 0;
    const Trial library = [&] {
        const std::size_t before = HeapBytesInUse();
        const ComPtr<ICVControl> control = CreateControl();
        const double time = Timed([&] { control->Initialize(CBstr(tree.ProductId())); })();
        Require(Get(control, &ICVControl::GetProfileCount) == profiles, "the control did not load");
        heap = HeapBytesInUse() - before;
        return time;
    };
    const Trial bare = [&] {
        std::optional<CBareControl> control;
        return Timed([&] { control.emplace(tree); })();
    };
    CComparison(9, library, bare).Print("Initialize, " + std::to_string(profiles) + " profiles");
    return heap;
}

void CountRegistryCalls()
{
    const auto print = [](const char* work, LONG calls, LONG limit) {
        std::printf("  %-62s %6ld   (limit: %ld)%s\n", work, calls, limit, calls > limit ? "  MISSED" : "");
    };
    const WorkCalls calls = CountWorkCalls(std::chrono::seconds(10));
    std::printf("\nRegistry calls of the DLL, with 100 profiles, 20 presets, 100 applications, 8 streams and one more "
                "listener:\n");
    const WorkCalls& limits = kWorkCallLimits;
    print("Initialize, on the calling thread", calls.initialize, limits.initialize);
    print("changed write of a profile's Float, on the calling thread", calls.changedWrite, limits.changedWrite);
    print("the same write again, unchanged", calls.unchangedWrite, limits.unchangedWrite);
    print("read of the Float", calls.read, limits.read);
    print("ten idle seconds, on any thread", calls.idle, limits.idle);
    std::fflush(stdout);
}

void MeasureIdleness()
{
    CWriters writers(8);
    const LONG busy = CountImportCalls(ServerModule(), [&] {
        writers.Write();
        Sleep(500);
    });
    const LONG idle = CountImportCalls(ServerModule(), [] { Sleep(3000); });
    std::printf("Calls of imported functions: %ld for one write, then %ld in three idle seconds (limit: 0).\n", busy,
                idle);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (const std::optional<int> exitCode = CRole::PlayIfAsked({argv, argv + argc}))
    {
        return *exitCode;
    }
    const CApartment apartment;

    CComparison::PrintHeading();
    MeasureReads();
    for (const DWORD streams : {0, 8, 64})
    {
        MeasureWrites(streams);
    }
    MeasureDelivery();
    const double smallHeap = static_cast<double>(MeasureInitialize(10)) / 1e6;
    const double largeHeap = static_cast<double>(MeasureInitialize(100)) / 1e6;

    std::printf("\nHeap of a control with 20 presets, 100 applications and 8 streams: %.1f MB with 10 profiles, "
                "%.1f MB with 100 (limit: 10).\n",
                smallHeap, largeHeap);
    MeasureIdleness();
    CountRegistryCalls();
    return EXIT_SUCCESS;
}
