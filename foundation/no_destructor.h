#pragma once

#include <cstddef>
#include <new>

// A static object that is never destroyed. A host may release our objects from static destructors of its own, after
// ours have run, and an abandoned thread may still be running then.
template <class T>
class CNoDestructor
{
public:
    CNoDestructor() { new (m_Storage) T(); }
    CNoDestructor(const CNoDestructor&) = delete;
    CNoDestructor& operator=(const CNoDestructor&) = delete;

    T* operator->() { return std::launder(reinterpret_cast<T*>(m_Storage)); }
    T& operator*() { return *operator->(); }

private:
    alignas(T) std::byte m_Storage[sizeof(T)];
};
