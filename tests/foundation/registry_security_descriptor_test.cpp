#include "foundation/registry_security_descriptor.h"

#include "foundation/registry_helper.h"
#include "tests/support/child_process.h"
#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>
#include <sddl.h>

#include <future>

namespace Testing
{
namespace
{

using namespace Win32Helper::RegistryHelper;
using testing::ElementsAre;

const std::wstring kFunction = L"Win32Helper::RegistryHelper::CRegistrySecurityDescriptor::GetSecurityDescriptor";

PSECURITY_DESCRIPTOR GetDescriptor()
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(CRegistrySecurityDescriptor::GetSecurityDescriptor(&descriptor), kErr_None);
    return descriptor;
}

// Expects an access list and nothing else, equal byte for byte to what the system makes of the entries.
void ExpectAccessList(PSECURITY_DESCRIPTOR descriptor, const std::wstring& morePrincipals)
{
    const std::wstring text = L"D:(A;;0xF003F;;;S-1-5-4)(A;;0xF003F;;;S-1-5-19)(A;;0xF003F;;;S-1-5-32-544)";
    PSECURITY_DESCRIPTOR expected = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW((text + morePrincipals).c_str(), SDDL_REVISION_1,
                                                                     &expected, nullptr));
    Bytes actual(256);
    auto size = static_cast<DWORD>(actual.size());
    ASSERT_TRUE(MakeSelfRelativeSD(descriptor, actual.data(), &size));
    actual.resize(GetSecurityDescriptorLength(actual.data()));
    EXPECT_EQ(actual, BytesOf(std::span(static_cast<BYTE*>(expected), GetSecurityDescriptorLength(expected))));
    LocalFree(expected);
}

TEST(SecurityDescriptor, GivesFullAccessToAllWhoShareTheSettings)
{
    auto other = std::async(std::launch::async, GetDescriptor);
    ExpectAccessList(GetDescriptor(), L"(A;OICI;0xF003F;;;S-1-15-2-1)");
    EXPECT_EQ(other.get(), GetDescriptor());

    const CLogCapture log;
    EXPECT_EQ(CRegistrySecurityDescriptor::GetSecurityDescriptor(nullptr), kErr_InvalidParameter);
    EXPECT_THAT(log.Entries(), ElementsAre(L"Error 11 (invalid parameter) in function " + kFunction));
}

TEST(SecurityDescriptor, GoesWithEveryNewKey)
{
    const CSettingsTree tree;
    int calls = 0;
    const CImportHook hook(IMPORT(RegCreateKeyExW), [&](auto original, auto... arguments) {
        ++calls;
        const std::tuple all(arguments...);
        EXPECT_EQ(std::get<5>(all), 0x7011Fu);
        EXPECT_THAT(*std::get<6>(all), testing::FieldsAre(sizeof(SECURITY_ATTRIBUTES), GetDescriptor(), FALSE));
        return original(arguments...);
    });
    CRegistryKey key;
    EXPECT_EQ(CreateSubKey(tree.Root().Get(), L"New", 0, key), kErr_None);
    EXPECT_EQ(calls, 1);
}

// The descriptor is built once in a process, so this takes a fresh one.
PROCESS_ROLE(FailingBuilder)
{
    const CRawKey parent = CSettingsRoot(arguments[0]).Root();
    CLogCapture log;

    int callsBeforeFailure = 0;
    int sids = 0;
    const auto step = [&](auto original, auto... rest) { return callsBeforeFailure-- != 0 && original(rest...); };
    const CImportHook hooks[] = {
        {IMPORT(AllocateAndInitializeSid), [&](auto... call) { return step(call...) && ++sids; }},
        {IMPORT(FreeSid), [&](auto original, PSID sid) { return --sids, original(sid); }},
        {IMPORT(InitializeAcl), step},
        {IMPORT(AddAccessAllowedAce), step},
        {IMPORT(AddAccessAllowedAceEx), step},
        {IMPORT(InitializeSecurityDescriptor), step},
        {IMPORT(SetSecurityDescriptorDacl), step},
    };

    const std::pair<int, const wchar_t*> failures[] = {
        {0, L"Failed to allocate the Interfactive users SID"},
        {1, L"Failed to allocate the Administrator SID"},
        {2, L"Failed to allocate the Local service user SID"},
        {4, L"Failed to initialize the ACL object"},
        {5, L"Failed to add the READ and WRITE access permission to the interactive user"},
        {6, L"Failed to add the ALL_ACCESS permission to the local service user"},
        {7, L"Failed to add the ALL_ACCESS permission to the administrator user"},
        {8, L"Failed to add the ALL_ACCESS permission to ALL APPLICATION PACKAGES"},
        {9, L"Failed to initialize the security descriptor"},
        {10, L"Failed to set the security descriptor Dacl"},
    };
    for (const auto& [call, message] : failures)
    {
        callsBeforeFailure = call;
        CRegistryKey key;
        EXPECT_EQ(CreateSubKey(parent.Get(), L"New", 0, key), kErr_CannotOpen);
        EXPECT_THAT(
            log.Take(),
            ElementsAre(message, L"Error 12 (invalid operation in this context) in function " + kFunction,
                        L"Error 5 (cannot open resource) in function Win32Helper::RegistryHelper::CreateSubKey"));
        EXPECT_EQ(sids, 0) << message;
    }
    EXPECT_FALSE(parent.HasKey(L"New"));

    callsBeforeFailure = 3;
    ExpectAccessList(GetDescriptor(), L"");
    EXPECT_THAT(log.Take(), ElementsAre(L"Failed to allocate ALL APPLICATION PACKAGES SID"));

    callsBeforeFailure = 0;
    EXPECT_NE(GetDescriptor(), nullptr) << "built again";
}

TEST(SecurityDescriptor, AFailedBuildCreatesNoKeyAndIsTriedAgain)
{
    const CSettingsTree tree;
    EXPECT_EQ(CChildProcess(FailingBuilder, {tree.ProductId()}).Wait(), 0u);
}

} // namespace
} // namespace Testing
