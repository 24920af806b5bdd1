/*
 * Builds the access list and security descriptor for new registry keys once, and hands out the
 * same descriptor from then on. GetSecurityDescriptor holds the lock of its single instance while
 * it looks at m_Acl, and calls Build as long as that is null. Build makes the SIDs, sizes and
 * fills the list, and points the descriptor at it. The descriptor refers to the list and holds no
 * copy, so the two have to live equally long.
 */
#include "foundation/registry_security_descriptor.h"

#include "foundation/handles.h"
#include "foundation/log.h"
#include "foundation/no_destructor.h"

namespace Win32Helper::RegistryHelper
{
namespace
{

DECLARE_UNIQUE_RESOURCE(CSid, PSID, FreeSid);

// Empty on failure.
template <class... SubAuthorities>
CSid MakeSid(SID_IDENTIFIER_AUTHORITY authority, SubAuthorities... subAuthorities)
{
    // Room for two sub-authorities, and a third would not compile. With just one, the second
    // element is 0 and the count passed below keeps it out of the SID.
    const DWORD parts[2] = {static_cast<DWORD>(subAuthorities)...};
    PSID sid = nullptr;
    const bool made =
        AllocateAndInitializeSid(&authority, sizeof...(subAuthorities), parts[0], parts[1], 0, 0, 0, 0, 0, 0, &sid);
    return CSid(made ? sid : nullptr);
}

DWORD GetEntrySize(const CSid& sid)
{
    // SidStart is where the SID begins within the entry, so the offset covers only the 8 bytes
    // before it. A SID with one sub-authority has 12 bytes and makes an entry of 20. A missing SID
    // needs no room.
    return sid ? offsetof(ACCESS_ALLOWED_ACE, SidStart) + GetLengthSid(sid.Get()) : 0;
}

// Systems before Windows 8 know no application packages, so the list may go without this entry.
CSid MakePackagesSid()
{
    CSid sid =
        MakeSid({SECURITY_APP_PACKAGE_AUTHORITY}, SECURITY_APP_PACKAGE_BASE_RID, SECURITY_BUILTIN_PACKAGE_ANY_PACKAGE);
    if (!sid)
    {
        Common::Log::Debug(L"Failed to allocate ALL APPLICATION PACKAGES SID");
    }
    return sid && IsValidSid(sid.Get()) ? std::move(sid) : CSid();
}

} // namespace

EErrorCode CRegistrySecurityDescriptor::GetSecurityDescriptor(PSECURITY_DESCRIPTOR* descriptor)
{
    if (!descriptor)
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }

    static CNoDestructor<CRegistrySecurityDescriptor> instance;
    const CScopedLock lock(instance->m_Lock);
    // Checked under the lock, so that two first callers cannot both build.
    if (const wchar_t* failure = instance->m_Acl ? nullptr : instance->Build())
    {
        Common::Log::Debug(failure);
        return REPORT_ERROR(kErr_InvalidOperation);
    }
    *descriptor = &instance->m_Descriptor;
    return kErr_None;
}

const wchar_t* CRegistrySecurityDescriptor::Build()
{
    const CSid interactive = MakeSid({SECURITY_NT_AUTHORITY}, SECURITY_INTERACTIVE_RID);
    if (!interactive)
    {
        return L"Failed to allocate the Interfactive users SID";
    }
    const CSid administrators = MakeSid({SECURITY_NT_AUTHORITY}, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    if (!administrators)
    {
        return L"Failed to allocate the Administrator SID";
    }
    const CSid localService = MakeSid({SECURITY_NT_AUTHORITY}, SECURITY_LOCAL_SERVICE_RID);
    if (!localService)
    {
        return L"Failed to allocate the Local service user SID";
    }
    const CSid packages = MakePackagesSid();

    // Must cover every entry added below, or adding one fails. With all four it is 8 for the
    // header, 20 each for the interactive user and Local Service, and 24 each for the other two:
    // 96 bytes.
    const DWORD size = DWORD{sizeof(ACL)} + GetEntrySize(interactive) + GetEntrySize(localService) +
                       GetEntrySize(administrators) + GetEntrySize(packages);
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    auto* acl = reinterpret_cast<ACL*>(block.get());
    if (!acl)
    {
        return L"Failed to allocate the ACL object";
    }
    if (!InitializeAcl(acl, size, ACL_REVISION))
    {
        return L"Failed to initialize the ACL object";
    }

    const std::pair<PSID, const wchar_t*> entries[] = {
        {interactive.Get(), L"Failed to add the READ and WRITE access permission to the interactive user"},
        {localService.Get(), L"Failed to add the ALL_ACCESS permission to the local service user"},
        {administrators.Get(), L"Failed to add the ALL_ACCESS permission to the administrator user"},
    };
    for (const auto& [sid, failure] : entries)
    {
        if (!AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, sid))
        {
            return failure;
        }
    }
    // Unlike the three entries above, this one carries inheritance flags, so it also passes to
    // subkeys that are created without a descriptor of their own.
    if (packages && !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                           KEY_ALL_ACCESS, packages.Get()))
    {
        return L"Failed to add the ALL_ACCESS permission to ALL APPLICATION PACKAGES";
    }

    if (!InitializeSecurityDescriptor(&m_Descriptor, SECURITY_DESCRIPTOR_REVISION))
    {
        return L"Failed to initialize the security descriptor";
    }
    if (!SetSecurityDescriptorDacl(&m_Descriptor, TRUE, acl, FALSE))
    {
        return L"Failed to set the security descriptor Dacl";
    }
    // Comes last because a set m_Acl means that the descriptor is ready; an earlier return frees
    // the block and lets the next call start over. The move leaves the list at its address, so the
    // pointer in the descriptor stays good.
    m_Acl = std::move(block);
    return nullptr;
}

} // namespace Win32Helper::RegistryHelper
