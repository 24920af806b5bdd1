// Any local user can write the registry. The damage is drawn from a fixed seed, so a failing round can be run again.

#include "persistence/engine/registry_settings_repository.h"
#include "persistence/scopes/stream_settings.h"
#include "tests/stress/furnished_tree.h"
#include "tests/support/recording_clients.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

#include <cstring>
#include <random>

namespace Testing
{
namespace
{

using testing::AnyOf;
using testing::IsEmpty;

// S_FALSE and other success codes besides S_OK do not match, so a method cannot pass by reporting
// half a success.
MATCHER(IsOkOrFailure, "")
{
    return arg == S_OK || FAILED(arg);
}

// An absent value is no number. The size test matters as much as the kind: callers copy
// sizeof(DWORD) bytes out of the value once this has said yes.
bool IsNumber(const std::optional<RawValue>& value)
{
    return value && value->kind == REG_DWORD && value->bytes.size() == sizeof(DWORD);
}

// Whether the event's "Setting" is a number, but no setting. Such an event is deleted unheard.
bool NamesNoSetting(const RawValues& values)
{
    const auto setting = values.find(L"Setting");
    if (setting == values.end() || !IsNumber(setting->second))
    {
        return false;
    }
    DWORD number = 0;
    std::memcpy(&number, setting->second.bytes.data(), sizeof(number));
    // Settings are numbered below kSet_NumSettings, so that number itself already names none.
    return number >= kSet_NumSettings;
}

class BadValues : public testing::Test
{
protected:
    // The limit must not be zero. Every draw advances the one generator, so an added or removed
    // call changes all the damage after it. Each test gets a fixture of its own and so starts from
    // the same seed.
    std::size_t Below(std::size_t limit) { return m_Random() % limit; }

    // The value with a wrong kind, size, count or terminator.
    RawValue Damaged(RawValue value)
    {
        constexpr DWORD kCounts[] = {0, 1, 2, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
        Bytes& bytes = value.bytes;
        switch (Below(6))
        {
        case 0:
            // The shift is 1 to 11 modulo 12, so a kind from 0 to REG_QWORD comes out different.
            // REG_DWORD, 4, with a draw of 10 gives 15 % 12 = 3, REG_BINARY.
            value.kind = (value.kind + 1 + static_cast<DWORD>(Below(REG_QWORD))) % (REG_QWORD + 1);
            break;
        case 1:
            // Cuts at least one byte: a value of 4 bytes keeps 0 to 3. The maximum with 1 keeps
            // the limit above zero for an empty value, which stays empty.
            bytes.resize(Below(std::max<std::size_t>(bytes.size(), 1)));
            break;
        case 2:
            // Adds 1 to 8 bytes. Zeros can pass for further terminators of a text, while 'x' hides
            // the one it has.
            bytes.resize(bytes.size() + 1 + Below(8), Below(2) == 0 ? 0 : 'x');
            break;
        case 3:
            // The size is a power of two from 1 to 65536 bytes, whatever the value held before.
            bytes.assign(std::size_t{1} << Below(17), 'x');
            break;
        case 4:
            // Overwrites a text's terminator, or the high half of a number: 8, stored as 08 00 00
            // 00, becomes 0x78780008. The minimum keeps an empty value from being written to.
            std::fill_n(bytes.rbegin(), std::min<std::size_t>(bytes.size(), 2), 'x');
            break;
        default:
            // The kind stays, so a REG_DWORD becomes a wrong but well-formed number, and any other
            // value is left with four bytes. The number drawn may be the one already stored.
            bytes = BytesOf(std::span(&kCounts[Below(std::size(kCounts))], 1));
        }
        return value;
    }

    // Returns what it did, for the trace.
    std::string Damage(const CRawKey& key, const std::wstring& name)
    {
        // The value must exist, since value() throws otherwise. Damage to a value already damaged
        // adds up.
        const RawValue value = Damaged(key.GetValue(name).value());
        key.Set(name, value);
        return testing::PrintToString(std::pair(name, value));
    }

    // Declared before the tree, so that it is entered first and left only after the tree is gone.
    const CApartment m_Apartment;
    const CFurnishedTree m_Tree;
    std::mt19937 m_Random{1};
};

// ---- The values of settings

// What a value's stored bytes allow a read to hand back, worked out from the encoding alone: the value as the bytes
// that would store it, or nothing if it cannot be read. A number has no count. An element of a text is one code unit,
// and its count holds the terminator. Data beyond the count makes the value unreadable; a count beyond the data, or a
// last element cut short, leaves what the data holds.
std::optional<Bytes> Readable(const RawValue& data, const std::optional<RawValue>& count, std::size_t elementSize,
                              bool isText)
{
    if (!count)
    {
        return IsNumber(data) ? std::optional(data.bytes) : std::nullopt;
    }
    // The count must itself be a whole number, and the data must be REG_BINARY even for a text, so
    // REG_SZ data with a count is unreadable.
    if (!IsNumber(*count) || data.kind != REG_BINARY)
    {
        return std::nullopt;
    }
    DWORD counted = 0;
    std::memcpy(&counted, count->bytes.data(), sizeof(counted));
    // With one-byte elements and a count of 8, 9 bytes are unreadable, while 7 bytes pass and are
    // read as 7. Widening the count first keeps the product from wrapping at 32 bits where size_t
    // is larger.
    if (data.bytes.size() > std::size_t{counted} * elementSize)
    {
        return std::nullopt;
    }

    // The division drops an element cut short: 7 bytes hold 3 code units.
    std::size_t elements = data.bytes.size() / elementSize;
    if (isText)
    {
        // Looks at the last whole code unit, not at the last two bytes, which differ when a stray
        // byte follows. Without an element there is nothing to index.
        const bool isTerminated =
            elements > 0 && data.bytes[2 * elements - 2] == 0 && data.bytes[2 * elements - 1] == 0;
        // "ab" with its terminator and a count of 3 gives min(3 - 1, 3 - 1) = 2. With the
        // terminator overwritten it is min(3, 2), still 2, and with a count of 5 it is min(3, 4) =
        // 3. A count of 0 must not have 1 taken from it, as it would wrap.
        elements = std::min<std::size_t>(elements - (isTerminated ? 1 : 0), counted > 0 ? counted - 1 : 0);
    }
    return Bytes(data.bytes.begin(), data.bytes.begin() + static_cast<std::ptrdiff_t>(elements * elementSize));
}

std::wstring TextOf(const Bytes& bytes)
{
    // The length is passed along, so NULs inside the text are kept; a caller that wants the text
    // up to the first one must cut it there.
    return {reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)};
}

// Reads the value as Element through the repository, first with no room and then with the room asked for, which must
// do. It hands back exactly what the stored bytes allow, or fails.
template <class Element>
void ExpectReadAsAllowed(AudioGraphSettings::ASettingValues& values, EAudioGraphSetting id, const RawValue& data,
                         const std::optional<RawValue>& count)
{
    constexpr std::size_t kMostBytes = std::size_t{1} << 17; // No value is damaged to more.
    // Only wchar_t is read as a text. For the other element types a terminator is data like the
    // rest.
    const std::optional<Bytes> expected = Readable(data, count, sizeof(Element), std::is_same_v<Element, wchar_t>);

    // One element, though the buffer says 0, gives the repository a real address to hold.
    std::vector<Element> read(1);
    AudioGraphSettings::ArrayBuffer<Element> buffer = {read.data(), 0};
    EErrorCode code = values.ReadSetting(id, buffer);

    // Only a value that can be read asks for room: for what it holds at least, and no more than its data takes.
    const std::size_t elements = expected ? expected->size() / sizeof(Element) : 0;
    // A value that can be read but holds nothing may answer either way here: it may succeed at
    // once or ask for room.
    if (!expected || elements > 0)
    {
        EXPECT_EQ(code == kErr_OutOfBounds, expected.has_value()) << sizeof(Element) << "-byte elements";
    }
    if (code == kErr_OutOfBounds)
    {
        // The upper bound rounds up and leaves room for a terminator. For 7 bytes read as wchar_t,
        // 3 elements are expected and up to 4 may be asked for.
        EXPECT_THAT(buffer.count,
                    testing::AllOf(testing::Ge(elements),
                                   testing::Le((data.bytes.size() + sizeof(Element) - 1) / sizeof(Element))))
            << sizeof(Element) << "-byte elements";
    }
    // A demand beyond the limit is not met with an allocation. The code then stays
    // kErr_OutOfBounds, which fails the checks below whether or not the value can be read.
    if (code == kErr_OutOfBounds && buffer.count * sizeof(Element) <= kMostBytes)
    {
        // The count from the first call is now the room offered. The spare element is not
        // announced; it keeps the vector from being empty if the count is 0.
        read.assign(buffer.count + 1, {});
        buffer.elements = read.data();
        code = values.ReadSetting(id, buffer);
    }
    if (expected)
    {
        EXPECT_EQ(code, kErr_None) << sizeof(Element) << "-byte elements";
        EXPECT_EQ(code == kErr_None ? BytesOf(std::span(read).first(buffer.count)) : Bytes(), *expected)
            << sizeof(Element) << "-byte elements";
    }
    else
    {
        // Asking for room would be wrong here too, since it tells the caller that a second read
        // can succeed.
        EXPECT_THAT(code, testing::Not(AnyOf(kErr_None, kErr_OutOfBounds))) << sizeof(Element) << "-byte elements";
    }
}

// Reads the value through the setting object, into a record of 64 elements for an array.
void ExpectClientReadAsAllowed(const ComPtr<ICVSetting>& setting, const std::optional<Bytes>& expected)
{
    constexpr LONG kRoom = 64;

    const auto expectFailure = [](HRESULT result) { EXPECT_THAT(result, AnyOf(E_FAIL, E_UNEXPECTED)); };
    // Value is deduced from the getter, so one body serves both the long and the float.
    const auto readNumber = [&]<class Value>(HRESULT (ICVSetting::*get)(Value*)) {
        Value value = {};
        const HRESULT result = (setting.Get()->*get)(&value);
        if (!expected)
        {
            return expectFailure(result);
        }
        EXPECT_EQ(result, S_OK);
        // Bytes are compared, not numbers: 0xFFFFFFFF read as a float is a NaN, which would not
        // equal itself.
        EXPECT_EQ(BytesOf(std::span(&value, 1)), *expected);
    };

    switch (Get(setting, &ICVSetting::GetType))
    {
    case kSetT_LongInt:
        return readNumber(&ICVSetting::GetLongSetting);
    case kSetT_Float:
        return readNumber(&ICVSetting::GetFloatSetting);
    case kSetT_String: {
        CBstr text;
        const HRESULT result = setting->GetStringSetting(text.Out());
        if (!expected)
        {
            expectFailure(result);
            EXPECT_FALSE(text);
            return;
        }
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(text.Text(), TextOf(*expected).c_str()); // A BSTR made of it ends at its first NUL.
        return;
    }
    default: {
        ByteSafeArray array = {SafeArrayCreateVector(VT_UI1, 0, kRoom), kRoom};
        const HRESULT result = setting->GetByteArraySetting(&array);
        const BYTE* cells = static_cast<BYTE*>(array.aByteArray->pvData);
        if (!expected)
        {
            expectFailure(result);
        }
        else if (expected->size() > kRoom)
        {
            // The array is too small, and nCount must then tell the size that would do.
            EXPECT_EQ(result, TYPE_E_BUFFERTOOSMALL);
            EXPECT_EQ(array.nCount, static_cast<LONG>(expected->size()));
        }
        else
        {
            EXPECT_EQ(result, S_OK);
            // The clamp keeps the comparison within the 64 cells even if nCount comes back
            // negative or too large.
            EXPECT_EQ(Bytes(cells, cells + std::clamp<LONG>(array.nCount, 0, kRoom)), *expected);
        }
        // The checks above do not leave the function when they fail, so the array is freed on
        // every outcome.
        SafeArrayDestroy(array.aByteArray);
    }
    }
}

TEST_F(BadValues, ASettingReadsAsExactlyWhatItsStoredBytesAllowOrFails)
{
    constexpr int kRounds = 1000;

    const ComPtr<ICVControl> control = CreateControl(m_Tree);
    const ComPtr<ICVApplication> player = Get(control, &ICVControl::OpenApplicationById, kPlayer);
    StoreArray(m_Tree.GlobalStore(), L"kSet_ReverbFilterLeft", {1, 2, 3, 4, 5, 6, 7, 8}, 8);
    // The store and the setting object of a pair must belong together: damage goes in through the
    // one and is read back through the other.
    const std::pair<CRawKey, ComPtr<ICVSetting>> settings[] = {
        {m_Tree.GlobalStore(), OpenSetting(control, kSet_CompressorBandNbr)},
        {m_Tree.GlobalStore(), OpenSetting(control, kSet_RenderManualDeviceId)},
        {m_Tree.GlobalStore(), OpenSetting(control, kSet_ReverbFilterLeft)},
        {m_Tree.Application(L"player.exe").Open(L"Store"), OpenSetting(player, kSet_RenderVolumeSupportDB)},
    };

    for (const auto& [store, setting] : settings)
    {
        const std::wstring name = Get(setting, &ICVSetting::GetName).value();
        const EAudioGraphSetting id = Get(setting, &ICVSetting::GetSetting);
        const bool isText = Get(setting, &ICVSetting::GetType) == kSetT_String;
        const bool isCounted = store.HasValue(name + L"Count");
        // Taken before any damage. Writing all of it back at the start of each round keeps damage
        // from piling up.
        const RawValues sound = store.Values();
        AudioGraphSettings::CRegistrySettingsRepository repository(store.Get());

        for (int round = 0; round < kRounds && !HasFailure(); ++round)
        {
            for (const auto& [soundName, value] : sound)
            {
                store.Set(soundName, value);
            }
            // With a count, rounds go in threes: the value alone, the count alone, then both.
            // Without one, every round damages the value.
            std::string damage = isCounted && round % 3 != 0 ? Damage(store, name + L"Count") : "";
            damage += !isCounted || round % 3 != 1 ? Damage(store, name) : "";
            SCOPED_TRACE(damage);

            // The expectation is worked out from what the registry holds now, not from what was
            // meant to be written.
            const RawValue stored = store.GetValue(name).value();
            const std::optional<RawValue> count = store.GetValue(name + L"Count");
            ExpectClientReadAsAllowed(setting, Readable(stored, count, isText ? sizeof(wchar_t) : 1, isText));
            // The same bytes are read as elements of several sizes, whatever type the setting has,
            // so cut and uneven lengths are met too.
            if (isCounted)
            {
                ExpectReadAsAllowed<wchar_t>(repository, id, stored, count);
                ExpectReadAsAllowed<BYTE>(repository, id, stored, count);
                ExpectReadAsAllowed<float>(repository, id, stored, count);
                ExpectReadAsAllowed<FltCouple>(repository, id, stored, count);
                ExpectReadAsAllowed<AudioGraphSettings::ShortString>(repository, id, stored, count);
            }
        }
    }
}

// ---- Everything else in the tree

// A text never runs on past what is stored.
template <class Object>
void ReadText(const ComPtr<Object>& object, HRESULT (Object::*get)(BSTR*), const CRawKey& key, const wchar_t* name)
{
    CBstr text;
    if (const HRESULT result = (object.Get()->*get)(text.Out()); result == S_OK)
    {
        const Bytes read = BytesOf(text.Text().value());
        // The text must be a prefix of the stored bytes: the comparison has to use up the text
        // first. "ab" against a stored "ab" with terminator passes, and a text longer than the
        // data does not.
        EXPECT_TRUE(std::ranges::mismatch(read, key.GetValue(name).value().bytes).in1 == read.end()) << name;
    }
    else
    {
        EXPECT_TRUE(FAILED(result) && !text) << name;
    }
}

// A method that hands out an object does so exactly if it succeeds.
template <class Object, class Opened>
void Open(const ComPtr<Object>& object, HRESULT (Object::*open)(Opened**))
{
    ComPtr<Opened> opened;
    const HRESULT result = (object.Get()->*open)(opened.GetAddressOf());
    // S_OK without an object fails the check, and so does an object handed out along with an
    // error.
    EXPECT_TRUE(opened ? result == S_OK : FAILED(result)) << result;
}

void ReadEverything(const CSettingsTree& tree, const ComPtr<ICVControl>& control)
{
    for (LONG index = 0; index < Get(control, &ICVControl::GetProfileCount); ++index)
    {
        const ComPtr<ICVProfile> profile = Get(control, &ICVControl::GetProfile, index);
        ReadText(profile, &ICVProfile::GetName, tree.Profile(IdOf(profile)), L"Name");
        Open(profile, &ICVProfile::OpenStore);
        EXPECT_THAT(profile->GetCurrentEqPreset(CBstr().Out()), IsOkOrFailure());
    }
    for (LONG index = 0; index < Get(control, &ICVControl::GetApplicationCount); ++index)
    {
        const ComPtr<ICVApplication> application = Get(control, &ICVControl::GetApplication, index);
        const CRawKey key = tree.Application(Get(application, &ICVApplication::GetExeName).value());
        ReadText(application, &ICVApplication::GetName, key, L"Name");
        ReadText(application, &ICVApplication::GetFullPath, key, L"ExeFullPath");
        Open(application, &ICVApplication::GetProfile);
        // The undamaged tree has two streams. Damage may hide one but must not make one up.
        EXPECT_LE(Get(application, &ICVApplication::GetStreamCount), 2);
    }
    Open(control, &ICVControl::OpenDefaultProfile);
    Open(control, &ICVControl::GetGlobalProfile);
    EXPECT_THAT(control->GetCurrentCaptureEqPreset(CBstr().Out()), IsOkOrFailure());
    EXPECT_LE(Get(control, &ICVControl::GetStreamCount), 2);
    EXPECT_GE(Get(control, &ICVControl::GetVUMeterEnergy, kSet_VUMeterLevelFrontLeft, kSetD_Render), -60);
}

// One of the changes that read much of the tree on their way.
HRESULT Change(const CSettingsTree& tree, const ComPtr<ICVControl>& control, std::size_t choice)
{
    ComPtr<ICVProfile> music;
    // Damage may have made this profile impossible to open. That failure is passed on, and the
    // caller accepts it.
    if (const HRESULT result = control->OpenProfile(kMusic, music.GetAddressOf()); result != S_OK)
    {
        return result;
    }
    switch (choice % 8)
    {
    case 0:
        return music->Reset();
    case 1:
        return music->SetCurrentEqPreset(CBstr(L"Rock"));
    case 2:
        // The temporary file object lives until the export has returned.
        return music->ExportToFile(CBstr(CTemporaryFile().Path()));
    case 3:
        return control->DuplicateProfile(kMusic, ComPtr<ICVProfile>().GetAddressOf());
    case 4:
        return control->RemoveProfile(music.Get());
    case 5:
        return control->SetUseGlobalProfile(VARIANT_TRUE);
    case 6:
        return control->AddApplication(CBstr(L"new.exe"), ComPtr<ICVApplication>().GetAddressOf());
    default: {
        AudioGraphSettings::Registry::CStreamSettings owner(tree.ProductId());
        const EErrorCode created = owner.Create(1, kSetD_Render, L"player.exe");
        // A third stream key may exist only if the birth succeeded; a failed one must leave
        // nothing behind.
        EXPECT_EQ(tree.Key(L"Streams").SubKeys().size(), created == kErr_None ? 3u : 2u);
        owner.Destroy();
        return S_OK;
    }
    }
}

TEST_F(BadValues, DamageAnywhereInTheTreeCostsOnlyWhatItHits)
{
    constexpr std::size_t kPasses = 2;
    constexpr std::size_t kRoundsPerChange = 5; // A change takes thousands of calls.

    // Each value has its turn, together with two others.
    std::vector<std::wstring> paths;
    for (const auto& [path, value] : m_Tree.Original())
    {
        // A path that ends in a backslash is put in zero times, so no draw picks it. Every other
        // path is put in twice and leads two rounds.
        paths.insert(paths.end(), path.ends_with(L'\\') ? 0 : kPasses, path);
    }

    for (std::size_t round = 0; round < paths.size() && !HasFailure(); ++round)
    {
        std::string damage;
        for (const std::wstring& path : {paths[round], paths[Below(paths.size())], paths[Below(paths.size())]})
        {
            const auto [key, name] = SplitPath(path);
            damage += testing::PrintToString(key) + Damage(m_Tree.Key(key), name);
        }
        SCOPED_TRACE(damage);
        // Taken before the control exists, so that what Initialize writes counts as a change as
        // well as what the reads write.
        const RawValues damaged = m_Tree.Root().Snapshot();
        // Compares contents instead of trusting the paths drawn, since damage can store what was
        // there before.
        const std::vector<std::wstring> hit = Differences(m_Tree.Original(), damaged);
        const auto isIntact = [&](const std::wstring& prefix) {
            return std::ranges::none_of(hit, [&](const std::wstring& path) { return path.starts_with(prefix); });
        };

        if (const ComPtr<ICVControl> control = CreateControl(); control->Initialize(CBstr(m_Tree.ProductId())) == S_OK)
        {
            ReadEverything(m_Tree, control);
            std::vector<std::wstring> changed = Differences(damaged, m_Tree.Root().Snapshot());
            std::erase_if(changed, [](const std::wstring& path) { return path.starts_with(L"NotificationClients"); });
            EXPECT_THAT(changed, IsEmpty());

            // With these values unhurt, a write to the profile must succeed whatever else is
            // damaged. It must also reach stream 2, unless damage hit one of the values that tie
            // that stream to the profile.
            if (isIntact(L"Profiles\\" + GuidText(kMovies) + L"\\Can"))
            {
                const ComPtr<ICVProfile> movies = Get(control, &ICVControl::OpenProfile, kMovies);
                EXPECT_EQ(OpenSetting(movies, kSet_CompressorLevel)->SetFloatSetting(1), S_OK);
                EXPECT_EQ(m_Tree.ProfileStore(kMovies).GetFloat(L"kSet_CompressorLevel"), 1.0f);
                EXPECT_TRUE(m_Tree.Stream(2).GetFloat(L"kSet_CompressorLevel") == 1.0f ||
                            !isIntact(L"Streams\\2\\kSet_StreamApplicationName") ||
                            !isIntact(L"Applications\\game.exe") || !isIntact(L"Applications\\UseGlobalProfile"));
            }
            if (round % kRoundsPerChange == 0)
            {
                // Rounds 0, 5, 10 and so on make changes 0, 1, 2 and so on, so all eight have had
                // a turn after 40 rounds.
                EXPECT_THAT(Change(m_Tree, control, round / kRoundsPerChange), IsOkOrFailure());
            }
            EXPECT_TRUE(m_Tree.WaitUntilDelivered());
        }
        else
        {
            // Initialize may refuse the tree for this damage only.
            EXPECT_FALSE(isIntact(L"GlobalControl\\CanBeReset"));
        }
        // The control's scope has ended by now, so it is released before the tree is put back for
        // the next round.
        m_Tree.Restore();
    }
}

// ---- Events

TEST_F(BadValues, ADamagedEventIsLeftInPlaceOrDeliveredOnceAndHoldsNoOtherUp)
{
    constexpr std::size_t kRounds = 1200;

    CClient client;
    const ComPtr<ICVControl> control = CreateControl(m_Tree);
    Register(control, client);
    const CRawKey clientKey = m_Tree.Clients().Open(m_Tree.Clients().SubKeys().at(0));

    for (std::size_t round = 0; round < kRounds && !HasFailure(); ++round)
    {
        const Event sound = {kEventKinds[round % std::size(kEventKinds)], kMusic, 1};
        const CRawKey pending = clientKey.Open(sound.kind);

        // The sound event that follows tells when the monitor has passed the damaged one.
        RawValues values = RawEventValues(sound);
        RawValue& damaged = std::next(values.begin(), static_cast<int>(Below(values.size())))->second;
        // Kept first, because damaged refers into values and the next line overwrites it.
        const DWORD soundKind = damaged.kind;
        damaged = Damaged(damaged);
        SCOPED_TRACE(testing::PrintToString(std::pair(sound, values)));
        std::wstring name;
        const CRawKey event = CreateCounterKey(pending, &name);
        for (const auto& [valueName, value] : values)
        {
            event.Set(valueName, value);
        }
        m_Tree.Send(sound);
        // The condition also holds when no key is left. It waits for the sound event to go and
        // lets the damaged one stay or go.
        ASSERT_TRUE(WaitUntil([&] { return testing::Value(pending.SubKeys(), testing::Each(name)); }));

        const bool gone = !pending.HasKey(name);
        // A damaged number must be gone exactly if it is still a number, and a value of another
        // kind that changed its kind must keep the event in place. If only the bytes of such a
        // value changed, either outcome is allowed.
        if (soundKind == REG_DWORD || damaged.kind != soundKind)
        {
            EXPECT_EQ(gone, soundKind == REG_DWORD && IsNumber(damaged));
        }
        const std::vector<Event> calls = client.Take();
        const std::size_t callsEach = sound.kind.starts_with(L"Stream") ? 2 : sound.kind.starts_with(L"Device") ? 0 : 1;
        // The sound event is always heard; the damaged one adds its calls only if it was taken and
        // names a setting. For a stream event that makes 4 calls or 2.
        EXPECT_EQ(calls.size(), (gone && !NamesNoSetting(values) ? 2 : 1) * callsEach);
        EXPECT_THAT(calls, testing::Each(testing::Field(&Event::id, AnyOf(kMusic, GUID()))));
        // A damaged event left here would fail the wait the next time its kind comes round, as its
        // name would not be the new one.
        pending.DeleteTree(name);
    }

    // Only events were damaged, so the control must still see the whole tree after all the rounds.
    EXPECT_EQ(Get(control, &ICVControl::GetProfileCount), 3);
    EXPECT_EQ(Get(control, &ICVControl::GetApplicationCount), 3);
    EXPECT_EQ(Get(control, &ICVControl::GetStreamCount), 2);
}

} // namespace
} // namespace Testing
