#pragma once

#include <windows.h>

#include <oleauto.h>

#include <cstddef>
#include <span>

namespace Com
{

// Whether a client's array has one dimension that starts at 0, and at least that many elements of that type and size.
// A missing array holds none. Records must also be of the type named.
bool SafeArrayHolds(SAFEARRAY* array, LONG count, VARTYPE type, std::size_t elementSize, REFGUID recordType);

// Keeps the data of an array, which may be missing, in reach for the length of a scope.
template <class Element>
class CSafeArrayAccess
{
public:
    explicit CSafeArrayAccess(SAFEARRAY* array)
        : m_Array(array), m_Result(array ? SafeArrayAccessData(array, &m_Data) : S_FALSE)
    {
    }

    CSafeArrayAccess(const CSafeArrayAccess&) = delete;
    CSafeArrayAccess& operator=(const CSafeArrayAccess&) = delete;

    ~CSafeArrayAccess()
    {
        if (m_Result == S_OK)
        {
            SafeArrayUnaccessData(m_Array);
        }
    }

    bool Failed() const { return FAILED(m_Result); }
    std::span<Element> First(std::size_t count) const { return {static_cast<Element*>(m_Data), count}; }

private:
    SAFEARRAY* const m_Array;
    void* m_Data = nullptr;
    const HRESULT m_Result;
};

} // namespace Com
