#pragma once

#include <windows.h>

#include <cstdio>
#include <utility>

// The only owner of a resource whose empty value is null. Free is a function object that releases one.
template <class Resource, class Free>
class CUniqueResource
{
public:
    CUniqueResource() = default;
    explicit CUniqueResource(Resource resource) : m_Resource(resource) {}
    CUniqueResource(CUniqueResource&& other) noexcept : m_Resource(other.Release()) {}
    ~CUniqueResource() { Reset(); }

    CUniqueResource& operator=(CUniqueResource&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }

    explicit operator bool() const { return m_Resource != nullptr; }
    Resource Get() const { return m_Resource; }

    // For an out parameter. Releases what was held.
    Resource* Put()
    {
        Reset();
        return &m_Resource;
    }

    // Hands the resource over to the caller.
    [[nodiscard]] Resource Release() { return std::exchange(m_Resource, nullptr); }

    void Reset(Resource resource = nullptr)
    {
        if (const Resource old = std::exchange(m_Resource, resource))
        {
            Free()(old);
        }
    }

private:
    Resource m_Resource = nullptr;
};

// Declares the owner of one kind of resource. An imported function cannot be a template argument.
#define DECLARE_UNIQUE_RESOURCE(Owner, Resource, free)                                                                 \
    struct Owner##Free                                                                                                 \
    {                                                                                                                  \
        void operator()(Resource resource) const { free(resource); }                                                   \
    };                                                                                                                 \
    using Owner = CUniqueResource<Resource, Owner##Free> // NOLINT(bugprone-macro-parentheses)

DECLARE_UNIQUE_RESOURCE(CHandle, HANDLE, CloseHandle);
DECLARE_UNIQUE_RESOURCE(CRegistryKey, HKEY, RegCloseKey);
DECLARE_UNIQUE_RESOURCE(CFile, std::FILE*, std::fclose);
