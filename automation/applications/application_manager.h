#pragma once

#include "automation/applications/application.h"
#include "automation/profiles/profile_manager.h"

namespace AudioGraphSettings
{

// One application object for each visible entry of the product, and the choice of the global profile. Any thread may
// call it. What it hands out has one reference. Its lock is taken before the profile manager's and the stream
// manager's.
class CApplicationManager : public std::enable_shared_from_this<CApplicationManager>
{
public:
    // An entry that is hidden or cannot be opened is left out.
    static EErrorCode Initialize(const std::wstring& productId, const std::shared_ptr<ChangeRoute>& route,
                                 const std::shared_ptr<CProfileManager>& profiles,
                                 std::shared_ptr<CApplicationManager>& manager);

    CApplicationManager(std::wstring productId, std::shared_ptr<ChangeRoute> route,
                        std::shared_ptr<CProfileManager> profiles);

    const std::shared_ptr<ChangeRoute>& GetRoute() const { return m_Route; }
    CProfileManager& GetProfiles() const { return *m_Profiles; }

    // Replaces every object with a new one, in one step for other threads.
    EErrorCode Reload();

    LONG GetCount() { return m_Applications.GetCount(); }
    EErrorCode GetApplication(LONG index, ICVApplication** application);
    EErrorCode OpenApplication(const GUID& id, ICVApplication** application);

    // The case of the letters A to Z does not matter.
    EErrorCode FindApplication(std::wstring_view exeName, ICVApplication** application);

    // Neither announces the entry. A name that is listed is kErr_AlreadyExists, with a null application. An entry that
    // exists unlisted keeps its identifier, and stays hidden if it is.
    EErrorCode AddApplication(const std::wstring& exeName, ICVApplication** application);
    EErrorCode AddApplicationWithId(const std::wstring& exeName, const GUID& id, ICVApplication** application);

    // The setters make the streams load the profile that governs them afterwards, and announce nothing. A stored global
    // profile that cannot be read or opened differs from any other.
    EErrorCode GetUseGlobalProfile(bool& use) const;
    EErrorCode SetUseGlobalProfile(bool use);
    EErrorCode GetGlobalProfile(ICVProfile** profile) const;
    EErrorCode SetGlobalProfile(ICVProfile& profile, bool& changed);

    // Gives the default profile to the applications that had this one, or have none that opens.
    EErrorCode ReplaceRemovedProfile(const GUID& removedId);

private:
    EErrorCode FillApplicationList();
    EErrorCode LoadApplication(const std::wstring& exeName);
    EErrorCode Add(const char* caller, const std::wstring& exeName, const std::optional<GUID>& id,
                   ICVApplication** application);

    const std::wstring m_ProductId;
    const std::shared_ptr<ChangeRoute> m_Route;
    const std::shared_ptr<CProfileManager> m_Profiles;
    CRegistryKey m_Key;
    Com::CObjectMap<CCVApplication> m_Applications;
};

} // namespace AudioGraphSettings
