#pragma once

#include "automation/com/com_object.h"

namespace Com
{

// Makes the objects of one class, alone or as part of an aggregate. It is a static object, so it counts no references.
class CClassFactory final : public IClassFactory
{
public:
    template <class Object>
    static constexpr CClassFactory For()
    {
        return CClassFactory([]() -> CObjectRoot* { return new Object(); });
    }

    IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override;
    IFACEMETHODIMP_(ULONG) AddRef() override { return 2; }
    IFACEMETHODIMP_(ULONG) Release() override { return 1; }

    IFACEMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    IFACEMETHODIMP LockServer(BOOL lock) override;

private:
    using Construct = CObjectRoot* (*)();

    constexpr explicit CClassFactory(Construct construct) : m_Construct(construct) {}

    Construct m_Construct;
};

} // namespace Com
