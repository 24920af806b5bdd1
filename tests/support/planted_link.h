#pragma once

#include "foundation/error.h"
#include "tests/support/log_capture.h"
#include "tests/support/native_registry.h"
#include "tests/support/raw_key.h"

#include <gtest/gtest.h>

#include <functional>

namespace Testing
{

// A key outside the settings, with a value and a subkey or with what it replaces, and a link to it that a peer has made
// where any local user may write. Both go with this, if they are still there.
class CPlantedLink
{
public:
    enum class ETarget
    {
        Tree,  // A value and a subkey with a value.
        Leaf,  // A value alone, which a delete of one key would take.
        Moved, // The tree that was at the link's name, so that whoever follows the link finds what they expect.
    };

    CPlantedLink(const CRawKey& parent, const std::wstring& name, ETarget target = ETarget::Tree);
    ~CPlantedLink();
    CPlantedLink(const CPlantedLink&) = delete;
    CPlantedLink& operator=(const CPlantedLink&) = delete;

    // Whatever the test adds to it is the test's own.
    const CRawKey& Target() const { return m_Target; }
    const std::wstring& Name() const { return m_Name; }
    bool IsTargetWhole() const;
    bool IsLinkThere() const; // The link key itself, not what it leads to.
    void RemoveLink() const;  // As its peer may, leaving what it led to.

private:
    const ETarget m_Shape;
    const std::wstring m_TargetName;
    const CRawKey m_Target;
    const CRawKey m_Parent;
    const std::wstring m_Name;
    RawValues m_Moved; // All that a moved tree held.
};

// Runs work, which the link is to stop before it changes anything: checks that work recorded the link as the reason,
// and left the tree below around, and what the link leads to, as they were. Gives what work gave.
inline EErrorCode RunStoppedByLink(const CPlantedLink& link, const CRawKey& around,
                                   const std::function<EErrorCode()>& work)
{
    const RawValues before = around.Snapshot();
    const CLogCapture log;
    const EErrorCode code = work();
    EXPECT_TRUE(log.Has(L"Error 5", L" in function Win32Helper::RegistryHelper::OpenSubKeyThatIsNoLink: " +
                                        link.Name() + L" is a link"));
    EXPECT_TRUE(link.IsTargetWhole());
    EXPECT_EQ(around.Snapshot(), before);
    return code;
}

} // namespace Testing
