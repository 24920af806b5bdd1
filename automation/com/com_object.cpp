/*
 * Runs the life of a COM object: Publish finishes it and passes its first reference to the client,
 * and the last Release on its own IUnknown lets it clean up and then deletes it.
 */
#include "automation/com/com_object.h"

#include "automation/com/module.h"

namespace Com
{

CObjectRoot::CObjectRoot()
{
    Module::Lock();
}

CObjectRoot::~CObjectRoot()
{
    Module::Unlock();
}

HRESULT CObjectRoot::Publish(IUnknown* outer, REFIID iid, void** object)
{
    if (outer)
    {
        // No reference is taken: the outer object owns this one, and a reference back would keep
        // both alive for ever.
        m_Identity = outer;
    }
    HRESULT result = Guard({}, [this] { return FinalConstruct(); });
    if (SUCCEEDED(result))
    {
        result = m_OwnUnknown.QueryInterface(iid, object);
    }
    // Drops the creator's reference. After a success the client's remains; after a failure the
    // count goes from 1 to 0 and the object is deleted here, so no member may be used below.
    m_OwnUnknown.Release();
    return result;
}

HRESULT CObjectRoot::COwnUnknown::QueryInterface(REFIID iid, void** object)
{
    if (!object)
    {
        return E_POINTER;
    }
    // IUnknown has to be this one, because the IUnknown methods of the faces go to the outer
    // object in an aggregate.
    IUnknown* found = iid == __uuidof(IUnknown) ? this : m_Object.FindInterface(iid);
    *object = found;
    if (!found)
    {
        return E_NOINTERFACE;
    }
    found->AddRef();
    return S_OK;
}

ULONG CObjectRoot::COwnUnknown::AddRef()
{
    return ++m_References;
}

ULONG CObjectRoot::COwnUnknown::Release()
{
    const ULONG left = --m_References;
    if (left == 0)
    {
        m_References = MAXLONG; // A reference that comes and goes from here on must not end the object again.
        std::ignore = Common::Error::ContainExceptions(THIS_FUNCTION, [this] { m_Object.FinalRelease(); });
        delete &m_Object;
    }
    return left;
}

} // namespace Com
