#pragma once

#include "automation/com/boundary.h"

#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace Com
{

// What every COM object of the library has: a free-threaded reference count that starts at one, a lock on the module,
// and an identity that is its own or, in an aggregate, the outer object's.
class CObjectRoot
{
public:
    CObjectRoot(const CObjectRoot&) = delete;
    CObjectRoot& operator=(const CObjectRoot&) = delete;

    // Finishes a new object for a class factory, and gives its first reference away. The outer object may be null.
    HRESULT Publish(IUnknown* outer, REFIID iid, void** object);

protected:
    CObjectRoot();
    virtual ~CObjectRoot();

    // Run by Publish. A failure destroys the object.
    virtual HRESULT FinalConstruct() { return S_OK; }

    // Run at the last release, while the object is still whole and may take references to itself.
    virtual void FinalRelease() {}

    // Null if the object has no such interface. Takes no reference.
    virtual IUnknown* FindInterface(REFIID iid) = 0;

    IUnknown& Identity() const { return *m_Identity; }

private:
    // The IUnknown that does not delegate.
    class COwnUnknown final : public IUnknown
    {
    public:
        explicit COwnUnknown(CObjectRoot& object) : m_Object(object) {}

        IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override;
        IFACEMETHODIMP_(ULONG) AddRef() override;
        IFACEMETHODIMP_(ULONG) Release() override;

    private:
        CObjectRoot& m_Object;
        std::atomic<ULONG> m_References = 1;
    };

    COwnUnknown m_OwnUnknown{*this};
    IUnknown* m_Identity = &m_OwnUnknown;
};

// The base of a COM class. Each face derives from one interface, and answers for it with IUnknown* Match(REFIID).
template <class... Faces>
class CObject : public Faces..., public CObjectRoot
{
public:
    IFACEMETHODIMP QueryInterface(REFIID iid, void** object) final { return Identity().QueryInterface(iid, object); }
    IFACEMETHODIMP_(ULONG) AddRef() final { return Identity().AddRef(); }
    IFACEMETHODIMP_(ULONG) Release() final { return Identity().Release(); }

private:
    IUnknown* FindInterface(REFIID iid) final
    {
        IUnknown* found = nullptr;
        ((found = found ? found : Faces::Match(iid)), ...);
        return found;
    }
};

// For the objects that the library makes itself.
template <class Object, class... Arguments>
ComPtr<Object> Make(Arguments&&... arguments)
{
    // Not with Attach, which in MinGW-w64 takes a reference of its own.
    ComPtr<Object> object;
    *object.GetAddressOf() = new Object(std::forward<Arguments>(arguments)...);
    return object;
}

} // namespace Com
