#pragma once

#include "automation/com/object_map.h"
#include "automation/profiles/profile.h"

namespace AudioGraphSettings
{

// One profile object for each profile of the product. Any thread may call it. What it hands out has one reference.
//
// The events for the adding and the removal of a profile can overtake each other, so each is only a reason to look at
// the registry.
class CProfileManager
{
public:
    // A key that is no GUID, or no whole profile, is left out.
    static EErrorCode Initialize(const std::wstring& productId, const std::shared_ptr<ChangeRoute>& route,
                                 std::shared_ptr<CProfileManager>& manager);

    CProfileManager(std::wstring productId, std::shared_ptr<ChangeRoute> route);

    LONG GetCount() { return m_Profiles.GetCount(); }
    EErrorCode GetProfile(LONG index, ICVProfile** profile);
    EErrorCode OpenProfile(const GUID& id, ICVProfile** profile);
    EErrorCode OpenDefaultProfile(ICVProfile** profile);

    // For a GUID that was read from the registry. Another process may have added that profile and pointed at it
    // before the event that announces it has arrived here.
    EErrorCode OpenReferencedProfile(const GUID& id, ICVProfile** profile);

    // Makes an empty profile. One that exists keeps its values, but gets the name, all three flags and a new object,
    // and is not announced. A failure leaves no new profile behind.
    EErrorCode AddProfileFromGUID(const wchar_t* name, const GUID& id, ICVProfile** profile);
    EErrorCode DuplicateProfile(const GUID& sourceId, ICVProfile** profile);

    // kErr_InvalidParameter for an unknown profile, kErr_SystemError for one that may not or cannot be deleted, and
    // kErr_CannotOpen where a link on the way to it would lead the delete elsewhere.
    EErrorCode RemoveProfile(const GUID& id);

    // For the events. An object whose keys have been deleted counts as missing.
    bool HasKey(const GUID& id) const;
    EErrorCode InsertProfileIfMissing(const GUID& id);
    void EraseProfileIfDeleted(const GUID& id);

private:
    EErrorCode FillProfileList();
    EErrorCode InsertProfile(const GUID& id);
    static LSTATUS DeleteKey(HKEY profiles, const GUID& id);

    const std::wstring m_ProductId;
    const std::shared_ptr<ChangeRoute> m_Route;
    CRegistryKey m_Key;
    Com::CObjectMap<CCVProfile> m_Profiles;
};

} // namespace AudioGraphSettings
