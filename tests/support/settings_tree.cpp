/*
 * Builds the registry tree of settings that a product keeps below HKEY_LOCAL_MACHINE, so that
 * tests start from known contents. CSettingsRoot finds the tree by its product id and adds
 * profiles, applications, presets and streams to it. CSettingsTree clears away an old tree of that
 * id, makes the fixed keys, and then adds the default profile and application, which need those
 * keys. Delivery of events is judged by what is left below the client keys.
 */
#include "tests/support/settings_tree.h"

#include "tests/support/waiting.h"

#include <algorithm>

namespace Testing
{
namespace
{

const std::wstring kProducts = L"Software\\Corvane\\CorvaneFXB\\";

CRawKey Machine()
{
    return CRawKey::Borrow(HKEY_LOCAL_MACHINE);
}

} // namespace

// Band 0 gives kSet_EQ31HzGainDB, and band 5 for capture kSet_CaptureEQ1kHzGainDB. A band above 9
// throws.
std::wstring EqBandName(std::size_t band, bool capture)
{
    constexpr std::array kBands = {L"31", L"62", L"125", L"250", L"500", L"1k", L"2k", L"4k", L"8k", L"16k"};
    return std::wstring(capture ? L"kSet_CaptureEQ" : L"kSet_EQ") + kBands.at(band) + L"HzGainDB";
}

// An array takes two values: the elements under the setting's name, and their count, not their
// size in bytes, under that name with Count behind it.
void StoreArray(const CRawKey& store, const std::wstring& setting, const Bytes& elements, DWORD count)
{
    store.SetDword(setting + L"Count", count);
    store.SetBytes(setting, elements);
}

void StoreString(const CRawKey& store, const std::wstring& setting, const std::wstring& text)
{
    // The terminator is an element too: "ab" is stored as 6 bytes with a count of 3.
    StoreArray(store, setting, BytesOf(text + L'\0'), static_cast<DWORD>(text.size() + 1));
}

std::wstring CSettingsRoot::Path() const
{
    return kProducts + (m_ProductId.empty() ? L"" : m_ProductId + L'\\') + L"CorvaneSettings";
}

CRawKey CSettingsRoot::Root() const
{
    return Machine().Open(Path());
}

// The key is named by the id and the name is only a value, so two profiles may share a name.
GUID CSettingsRoot::AddProfile(const std::wstring& name, const GUID& id) const
{
    const CRawKey profile = Key(L"Profiles").Create(GuidText(id));
    profile.SetText(L"Name", name);
    for (const wchar_t* flag : {L"CanBeDeleted", L"CanBeModified", L"CanBeReset"})
    {
        profile.SetDword(flag, 1);
    }
    profile.Create(L"Store");
    profile.Create(L"ResetStore");
    return id;
}

GUID CSettingsRoot::AddApplication(const std::wstring& exeName, const GUID& profile, const GUID& id) const
{
    // The key is named by the executable, so adding the same name again overwrites the first
    // application.
    const CRawKey application = Key(L"Applications").Create(exeName);
    application.SetGuid(L"AppId", id);
    application.SetText(L"Name", exeName);
    application.SetText(L"ExeFullPath", L"C:\\Programs\\" + exeName);
    application.SetGuid(L"ProfileId", profile);
    application.SetDword(L"Visibility", 1);
    application.Create(L"Store");
    return id;
}

CRawKey CSettingsRoot::AddEqPreset(const std::wstring& name, const EqGains& gains, bool capture) const
{
    // The constructor of CSettingsTree makes no CaptureEqPresets key, so the first capture preset
    // creates it here.
    const CRawKey preset = Root().Create(capture ? L"CaptureEqPresets" : L"EqPresets").Create(name);
    for (std::size_t band = 0; band < gains.size(); ++band)
    {
        preset.SetFloat(EqBandName(band, capture), gains[band]);
    }
    return preset;
}

CRawKey CSettingsRoot::AddStream(DWORD number, const std::wstring& exeName, EAudioGraphSettingDevice device) const
{
    const CRawKey stream = Key(L"Streams").Create(std::to_wstring(number), REG_OPTION_VOLATILE);
    StoreString(stream, L"kSet_StreamApplicationName", exeName);
    stream.SetDword(L"kSet_StreamAnalogDeviceId", device);
    return stream;
}

bool CSettingsRoot::IsAllDelivered() const
{
    const CRawKey clients = Clients();
    return std::ranges::all_of(clients.SubKeys(), [&](const std::wstring& client) {
        return std::ranges::all_of(kEventKinds, [&](const wchar_t* kind) {
            const CRawKey events = clients.Open(client + L'\\' + kind);
            // A client that has left meanwhile, or has no key for this kind, has nothing to wait
            // for. The events of a CRawClient count as undelivered until TakeEvents removes them.
            return !events || events.SubKeys().empty();
        });
    });
}

bool CSettingsRoot::WaitUntilDelivered() const
{
    return WaitUntil([this] { return IsAllDelivered(); });
}

// Part of a new GUID goes into the product id, which keeps the trees of tests that run side by
// side apart.
CSettingsTree::CSettingsTree() : CSettingsTree(L"Test" + GuidText(NewGuid()).substr(1, 13)) {}

CSettingsTree::CSettingsTree(std::wstring productId) : CSettingsRoot(std::move(productId))
{
    Remove(); // What a test that was killed has left.
    const CRawKey root = Machine().Create(Path());
    for (const wchar_t* path :
         {L"GlobalControl\\Store", L"Profiles", L"Applications", L"Streams", L"EqPresets", L"NotificationClients"})
    {
        root.Create(path);
    }
    // As an installation gives them, so that Wine keeps them while only volatile keys are below. Nothing reads it.
    for (const wchar_t* kept : {L"Streams", L"NotificationClients"})
    {
        Key(kept).SetText(L"KeepsThisKeyThroughARestart",
                          L"Wine saves no key that has no value and only volatile subkeys. Nothing reads this value.");
    }
    // AddProfile returns the id that it was given, so the profile is made and then named as the
    // default in one step.
    Key(L"Profiles").SetGuid(L"DefaultProfileID", AddProfile(L"Default", m_DefaultProfile));
    AddApplication(L"Default", m_DefaultProfile, m_DefaultApplication);
}

void CSettingsTree::Remove() const
{
    // With a product id, the product's whole key goes, not just the settings in it. Without one,
    // that path would be the key that holds the other products as well, so only the settings key
    // is deleted.
    Machine().DeleteTree(*ProductId() ? kProducts + ProductId() : Path());
}

} // namespace Testing
