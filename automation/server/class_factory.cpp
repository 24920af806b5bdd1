#include "automation/server/class_factory.h"

#include "automation/com/module.h"

namespace Com
{

HRESULT CClassFactory::QueryInterface(REFIID iid, void** object)
{
    const bool known = iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory);
    RETURN_IF_FAILED(Answer(object, known ? this : nullptr));
    return known ? S_OK : E_NOINTERFACE;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    return Guard({object}, [&] {
        *object = nullptr;
        return outer && iid != __uuidof(IUnknown) ? CLASS_E_NOAGGREGATION : m_Construct()->Publish(outer, iid, object);
    });
}

HRESULT CClassFactory::LockServer(BOOL lock)
{
    lock ? Module::Lock() : Module::Unlock();
    return S_OK;
}

} // namespace Com
