#pragma once

#include "tests/support/native_registry.h"
#include "tests/support/raw_key.h"

namespace Testing
{

// A key outside the settings, with a value and a subkey, and a link to it that a peer has made where any local user
// may write. Both go with this, if they are still there.
class CPlantedLink
{
public:
    enum class ETarget
    {
        Tree, // A value and a subkey with a value.
        Leaf, // A value alone, which a delete of one key would take.
    };

    CPlantedLink(const CRawKey& parent, const std::wstring& name, ETarget target = ETarget::Tree);
    ~CPlantedLink();
    CPlantedLink(const CPlantedLink&) = delete;
    CPlantedLink& operator=(const CPlantedLink&) = delete;

    // Whatever the test adds to it is the test's own.
    const CRawKey& Target() const { return m_Target; }
    bool IsTargetWhole() const;
    bool IsLinkThere() const; // The link key itself, not what it leads to.

private:
    const ETarget m_Shape;
    const std::wstring m_TargetName;
    const CRawKey m_Target;
    const CRawKey m_Parent;
    const std::wstring m_Name;
};

} // namespace Testing
