/*
 * Opens one profile's key with its two stores, and copies, resets, exports and imports what they
 * hold. Open sets the key, both stores and the identifier together, and the instance methods build
 * on these. Store is what the base class reads and writes through its engine; ResetStore is the
 * source of a reset. An import does not use the handles from Open: it finds the keys again by the
 * identifier and fills them directly.
 */
#include "persistence/scopes/profile_settings.h"

#include "foundation/guid.h"
#include "foundation/registry_delete.h"
#include "foundation/scope_exit.h"
#include "persistence/engine/settings_root.h"
#include "persistence/exchange/cvx_file_reader.h"
#include "persistence/exchange/cvx_file_writer.h"
#include "persistence/scopes/profile_selection.h"

using namespace Win32Helper::RegistryHelper;
using Common::GUID::GuidToString;

namespace AudioGraphSettings::Registry
{
namespace
{

constexpr wchar_t kNameValue[] = L"Name";
constexpr wchar_t kCanBeDeletedValue[] = L"CanBeDeleted";
constexpr wchar_t kCanBeModifiedValue[] = L"CanBeModified";
constexpr wchar_t kCanBeResetValue[] = L"CanBeReset";

// The copy's name fits MAX_PATH characters with its terminator, as the readers of a profile's name expect. The cut
// keeps a pair of surrogates whole.
std::wstring CopyName(std::wstring name)
{
    constexpr std::wstring_view kSuffix = L"_copy";
    // MAX_PATH is 260, so kRoom is 260 - 1 - 5 = 254: a name of 300 characters is cut to 254 and
    // has 259 with the suffix.
    constexpr std::size_t kRoom = MAX_PATH - 1 - kSuffix.size();
    if (name.size() > kRoom)
    {
        // A high surrogate at index 253 would lose its partner at index 254 to the cut, so it goes
        // too, and the result has 253 + 5 = 258 characters.
        name.resize(IS_HIGH_SURROGATE(name[kRoom - 1]) ? kRoom - 1 : kRoom);
    }
    return name.append(kSuffix);
}

} // namespace

CProfileSettings::CProfileSettings(std::wstring productId)
    : CSourceSettings("AudioGraphSettings::Registry::CProfileSettings", std::move(productId), kSetS_Profile)
{
}

std::wstring CProfileSettings::GetPath(const GUID& id)
{
    // The parentheses join the backslash and the GUID into a std::wstring first, to which the
    // constant can then be prepended.
    return kProfilesKey + (L'\\' + GuidToString(id));
}

EErrorCode CProfileSettings::WriteNameAndFlags(HKEY profile, const wchar_t* name)
{
    RETURN_IF_ERROR(SetStringValue(profile, kNameValue, name));
    for (const wchar_t* flag : {kCanBeDeletedValue, kCanBeModifiedValue, kCanBeResetValue})
    {
        RETURN_IF_ERROR(SetDwValue(profile, flag, 1));
    }
    return kErr_None;
}

EErrorCode CProfileSettings::Open(const GUID& id)
{
    // The three keys are opened into locals, so that an early return leaves the members as they
    // were.
    CRegistryKey profile;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), GetPath(id), profile));
    CRegistryKey store;
    RETURN_IF_ERROR(OpenSubKey(profile.Get(), kStoreKey, store));
    CRegistryKey resetStore;
    RETURN_IF_ERROR(OpenSubKey(profile.Get(), kResetStoreKey, resetStore));

    // Nothing from here on returns an error. A store for which no engine could be made counts as
    // open too, and operations on its values then answer kErr_InvalidOperation.
    m_Store.Open(GetProductId(), std::move(store));
    m_ResetStore.Open(GetProductId(), std::move(resetStore));
    m_Profile = std::move(profile);
    m_Id = id;
    return kErr_None;
}

EErrorCode CProfileSettings::OpenDefault()
{
    GUID id = {};
    // A missing default arrives as the null GUID, and Open then fails unless a profile has that
    // for its key name.
    RETURN_IF_ERROR(ReadDefaultProfileId(GetProductId(), id));
    return Open(id);
}

void CProfileSettings::Close()
{
    m_ResetStore.Close();
    m_Store.Close();
    m_Profile.Reset();
}

EErrorCode CProfileSettings::Duplicate(GUID& newId) const
{
    // Written before anything can fail, so the value means something to the caller only together
    // with kErr_None.
    newId = Common::GUID::NewGuid();
    const std::wstring keyName = GuidToString(newId);

    CRegistryKey profiles;
    RETURN_IF_ERROR(OpenSettingsSubKey(GetProductId(), kProfilesKey, profiles));
    CRegistryKey copy;
    RETURN_IF_ERROR(CreateSubKey(profiles.Get(), keyName.c_str(), REG_OPTION_NON_VOLATILE, copy));
    // Armed only once the key has been created, so a failed creation deletes nothing. It is
    // declared after profiles and therefore runs while that handle is still open.
    CScopeExit deleteCopy([&] { DeleteTree(profiles.Get(), keyName.c_str()); });

    // A profile whose name is missing, or is no text, can be copied too.
    std::wstring name;
    const EErrorCode named = GetName(name);
    RETURN_IF_ERROR(named == kErr_NotFound || named == kErr_InvalidParameter ? kErr_None : named);
    RETURN_IF_ERROR(WriteNameAndFlags(copy.Get(), CopyName(std::move(name)).c_str()));

    for (const wchar_t* storeName : {kStoreKey, kResetStoreKey})
    {
        // Both are filled from Store, so a reset of the copy goes back to the values it was born
        // with, not to this profile's ResetStore.
        CRegistryKey store;
        RETURN_IF_ERROR(CreateSubKey(copy.Get(), storeName, REG_OPTION_NON_VOLATILE, store));
        if (const LSTATUS status = RegCopyTreeW(m_Store.GetKey(), nullptr, store.Get()); status != ERROR_SUCCESS)
        {
            return REPORT_SYSTEM_ERROR(status, "RegCopyTreeW");
        }
    }
    deleteCopy.Dismiss();
    return kErr_None;
}

EErrorCode CProfileSettings::GetProfileGUID(GUID& id)
{
    id = m_Id;
    return kErr_None;
}

EErrorCode CProfileSettings::GetName(std::wstring& name) const
{
    return GetStringValue(m_Profile.Get(), kNameValue, name);
}

EErrorCode CProfileSettings::SetName(const wchar_t* name)
{
    return SetStringValueOfOpenKey(m_Profile.Get(), kNameValue, name);
}

EErrorCode CProfileSettings::CanBeDeleted(bool& allowed) const
{
    return GetBoolValue(m_Profile.Get(), kCanBeDeletedValue, allowed);
}

EErrorCode CProfileSettings::CanBeModified(bool& allowed) const
{
    return GetBoolValue(m_Profile.Get(), kCanBeModifiedValue, allowed);
}

EErrorCode CProfileSettings::CanBeReset(bool& allowed) const
{
    return GetBoolValue(m_Profile.Get(), kCanBeResetValue, allowed);
}

EErrorCode CProfileSettings::Reset(bool* wroteAny)
{
    bool allowed = false;
    // A missing flag ends the call here with its own error, while a flag that is false is refused
    // by ResetFrom.
    RETURN_IF_ERROR(CanBeReset(allowed));
    return ResetFrom(m_ResetStore, allowed, wroteAny);
}

EErrorCode CProfileSettings::ExportSettings(const wchar_t* path)
{
    return Export(THIS_FUNCTION, path, /*withId=*/false);
}

EErrorCode CProfileSettings::ExportSettingsWithId(const wchar_t* path)
{
    return Export(THIS_FUNCTION, path, /*withId=*/true);
}

// caller is the name of the public method, so that a failure is reported under that and not under
// this helper.
EErrorCode CProfileSettings::Export(const char* caller, const wchar_t* path, bool withId) const
{
    CCvxFileWriter writer;
    // The store is read first and checked afterwards. A check made before the reading would miss a
    // deletion in the middle of it.
    writer.WriteSettingsElement(m_Store.GetKey(), kSetS_Profile);

    // The writer has left out all that it could not read. That must not replace a good file.
    if (IsDeleted())
    {
        return Common::Error::Report(caller, kErr_Unavailable);
    }
    RETURN_IF_ERROR(withId ? writer.WriteDataElement(L"ID", GuidToString(m_Id)) : kErr_None);
    return writer.WriteFile(path);
}

EErrorCode CProfileSettings::ImportSettings(const wchar_t* path)
{
    // The file is opened before the keys, so a path that cannot be opened leaves both stores as
    // they are.
    CCvxFileReader reader;
    RETURN_IF_ERROR(reader.OpenFile(path));

    // Both are emptied first. Anybody may replace them, or a key above them, with a link to a key that is not ours; the
    // profile's own key may have been one when the profile opened.
    CRegistryKey profile;
    RETURN_IF_ERROR(OpenSettingsSubKeyThatIsNoLink(GetProductId(), GetPath(m_Id), profile));
    CRegistryKey resetStore;
    RETURN_IF_ERROR(OpenSubKeyThatIsNoLink(profile.Get(), kResetStoreKey, resetStore));
    CRegistryKey store;
    RETURN_IF_ERROR(OpenSubKeyThatIsNoLink(profile.Get(), kStoreKey, store));

    // All keys are open by now, so a missing store is noticed before the other is emptied. If this
    // first fill fails, ResetStore is untouched and still holds the earlier reset values.
    RETURN_IF_ERROR(reader.FillSettingsKey(store.Get(), kSetS_Profile));
    return reader.FillSettingsKey(resetStore.Get(), kSetS_Profile);
}

} // namespace AudioGraphSettings::Registry
