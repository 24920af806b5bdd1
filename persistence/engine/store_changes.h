#pragma once

#include "foundation/critical_section.h"
#include "foundation/handles.h"
#include "persistence/engine/modified_settings.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace AudioGraphSettings::Registry
{

DECLARE_UNIQUE_RESOURCE(CMappedView, void*, UnmapViewOfFile);

// The changes of a product's stores, counted in a section that every process of the product shares, beside the count
// at the last change of each setting. So a new stream loads its stores without the store writes' mutex and then, under
// it, loads again just what changed meanwhile.
//
// Only the owner of a stream makes the section, and a change that finds none has no stream to tell: one that makes it
// later loads after the change. Anybody who may write the keys may write the section too, so what it holds is only
// ever compared. Any thread may use it. It records nothing.
class CStoreChanges
{
public:
    explicit CStoreChanges(const std::wstring& productId);

    // For a change, once it is stored and before the store writes' mutex goes: counts it, as a change of that setting,
    // or with kSet_NumSettings as one that may have changed any.
    void Count(EAudioGraphSetting changed);

    // For a new stream, before its first load and before it loads again: the count so far, or nothing where the
    // section can be neither opened nor made, as by an owner that may not make objects in the global namespace.
    std::optional<std::int64_t> Begin();

    // Under the store writes' mutex, after a Begin that answered that count: the settings changed since, or all of
    // them if a change since may have changed any.
    SettingSet ChangedSince(std::int64_t count);

private:
    struct Shared;

    Shared* Open(bool make);

    const std::wstring m_Name;
    CCriticalSection m_Opening; // Guards the section until it is open.
    CHandle m_Section;
    CMappedView m_View;
    std::atomic<Shared*> m_Shared = nullptr; // In the view, once it is there.
};

} // namespace AudioGraphSettings::Registry
