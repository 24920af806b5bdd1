#pragma once

#include "automation/com/com_object.h"
#include "foundation/critical_section.h"
#include "foundation/guid.h"

#include <iterator>
#include <map>

namespace Com
{

// The objects of a manager by their GUIDs, with one reference to each. Any thread may use it.
// A failed lookup is recorded under the caller's name, and leaves the out argument alone.
template <class Object>
class CObjectMap
{
public:
    using Entries = std::map<GUID, ComPtr<Object>, Common::GUID::Less>;

    // Hold this around several steps that belong together, and to walk the entries.
    CCriticalSection& GetLock() { return m_Lock; }
    const Entries& GetEntries() const { return m_Entries; }

    LONG GetCount()
    {
        const CScopedLock lock(m_Lock);
        return static_cast<LONG>(m_Entries.size());
    }

    // Null if there is none.
    ComPtr<Object> Find(const GUID& id)
    {
        const CScopedLock lock(m_Lock);
        const auto entry = m_Entries.find(id);
        return entry != m_Entries.end() ? entry->second : ComPtr<Object>();
    }

    template <class Interface>
    EErrorCode Open(const char* caller, const GUID& id, Interface** object)
    {
        ComPtr<Object> found = Find(id);
        if (!found)
        {
            return Common::Error::Report(caller, kErr_NotFound);
        }
        *object = found.Detach();
        return kErr_None;
    }

    template <class Interface>
    EErrorCode OpenAt(const char* caller, LONG index, Interface** object)
    {
        const CScopedLock lock(m_Lock);
        if (index < 0 || index >= GetCount())
        {
            return Common::Error::Report(caller, kErr_OutOfBounds);
        }
        return Open(caller, std::next(m_Entries.begin(), index)->first, object);
    }

    // Replaces the object that had this GUID, if any.
    void Enter(const GUID& id, const ComPtr<Object>& object)
    {
        const CScopedLock lock(m_Lock);
        m_Entries.insert_or_assign(id, object);
    }

    void Erase(const GUID& id)
    {
        const CScopedLock lock(m_Lock);
        m_Entries.erase(id);
    }

    void Clear()
    {
        const CScopedLock lock(m_Lock);
        m_Entries.clear();
    }

private:
    CCriticalSection m_Lock; // Guards the entries.
    Entries m_Entries;
};

} // namespace Com
