#pragma once

#include "tests/support/raw_events.h"
#include "tests/support/raw_key.h"

#include <CorvaneFXBSettingsControl.h>

#include <array>

namespace Testing
{

using EqGains = std::array<float, 10>;

// The values of an EQ preset, and of a store, that hold the gains. Lowest band first.
std::wstring EqBandName(std::size_t band, bool capture = false);

// Stores a setting of an array type: the elements, and their count beside them.
void StoreArray(const CRawKey& store, const std::wstring& setting, const Bytes& elements, DWORD count);

// Stores a setting of the type String.
void StoreString(const CRawKey& store, const std::wstring& setting, const std::wstring& text);

// The settings of one product, as another program reads and writes them. Nothing that it builds is announced. A
// second process reaches the tree of its test by making one of these from the product ID.
class CSettingsRoot
{
public:
    explicit CSettingsRoot(std::wstring productId) : m_ProductId(std::move(productId)) {}

    const wchar_t* ProductId() const { return m_ProductId.c_str(); }
    std::wstring Path() const; // Below HKEY_LOCAL_MACHINE.

    // Each gives an empty key if there is none.
    CRawKey Root() const;
    CRawKey Key(const std::wstring& path) const { return Root().Open(path); }
    CRawKey GlobalStore() const { return Key(L"GlobalControl\\Store"); }
    CRawKey Profile(const GUID& id) const { return Key(L"Profiles\\" + GuidText(id)); }
    CRawKey ProfileStore(const GUID& id) const { return Profile(id).Open(L"Store"); }
    CRawKey Application(const std::wstring& exeName) const { return Key(L"Applications\\" + exeName); }
    CRawKey Stream(DWORD number) const { return Key(L"Streams\\" + std::to_wstring(number)); }
    CRawKey Clients() const { return Key(L"NotificationClients"); }

    // One that can be deleted, modified and reset, with empty stores.
    GUID AddProfile(const std::wstring& name, const GUID& id = NewGuid()) const;

    // A visible one, with an empty store.
    GUID AddApplication(const std::wstring& exeName, const GUID& profile, const GUID& id = NewGuid()) const;

    CRawKey AddEqPreset(const std::wstring& name, const EqGains& gains, bool capture = false) const;

    // The key of a live stream, holding only whose stream it is and on which device.
    CRawKey AddStream(DWORD number, const std::wstring& exeName, EAudioGraphSettingDevice device = kSetD_Render) const;

    void Send(const Event& event) const { SendRawEvent(Clients(), event); }

    // Waits until the monitors have delivered, and so deleted, every event sent so far. Events of different kinds keep
    // no order, so a later one proves nothing. Nobody empties the key of a CRawClient or of a process that has died.
    [[nodiscard]] bool WaitUntilDelivered() const;
    bool IsAllDelivered() const;

private:
    std::wstring m_ProductId;
};

// The keys that an installation provides, for as long as this object lives.
class CSettingsTree : public CSettingsRoot
{
public:
    // Under a product ID that no other test has.
    CSettingsTree();

    // Replaces what is there. The empty product ID gives the root without one, which only a suite that runs alone
    // may use.
    explicit CSettingsTree(std::wstring productId);

    ~CSettingsTree() { Remove(); }
    CSettingsTree(const CSettingsTree&) = delete;
    CSettingsTree& operator=(const CSettingsTree&) = delete;

    // Both are named "Default", and the application uses the profile.
    const GUID& DefaultProfile() const { return m_DefaultProfile; }
    const GUID& DefaultApplication() const { return m_DefaultApplication; }

private:
    void Remove() const;

    GUID m_DefaultProfile = NewGuid();
    GUID m_DefaultApplication = NewGuid();
};

} // namespace Testing
