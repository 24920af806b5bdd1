#pragma once

#include "foundation/critical_section.h"
#include "foundation/error.h"

#include <memory>

namespace Win32Helper::RegistryHelper
{

// The descriptor of every key that the library creates. It gives full access to the interactive user, Local Service,
// Administrators and sandboxed applications: the audio components and their clients run as any of these, and each
// must be able to change and delete what another made.
class CRegistrySecurityDescriptor
{
public:
    // The first call builds the descriptor; after a failure the next call tries again. It is valid for good.
    static EErrorCode GetSecurityDescriptor(PSECURITY_DESCRIPTOR* descriptor);

private:
    // Returns null, or the message of the step that failed. On failure the object holds nothing.
    const wchar_t* Build();

    CCriticalSection m_Lock;       // Guards the build. The descriptor never changes afterwards.
    std::unique_ptr<BYTE[]> m_Acl; // Null until built.
    SECURITY_DESCRIPTOR m_Descriptor = {};
};

} // namespace Win32Helper::RegistryHelper
