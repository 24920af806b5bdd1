#pragma once

#include "persistence/engine/product_mutex.h"
#include "persistence/engine/store_changes.h"

namespace AudioGraphSettings::Registry
{

// Held from a write into a store until the value is in every stream that the store governs. Without it, of two
// writers of one setting the one that stores first can be the one that reaches a stream last, and the stream keeps a
// value that no store holds.
//
// A new choice of profile, whose loads into many streams would hold it for seconds, holds it for the choice itself
// and then once for each stream, around the stream's load of the profile that governs it at that moment. So each
// stream is loaded last, whatever comes between, with the choice made last.
//
// A new stream loads without it, and holds it to load again what the changes counted meanwhile changed, and to
// announce itself. So a change either comes before the loads, or is loaded again, or finds the stream announced.
class CStoreWriteMutex final : public CProductMutex
{
public:
    // A hold around a change, which counts the change as it ends, before it lets the mutex go.
    class [[nodiscard]] CChange
    {
    public:
        // The one setting that the change stores, or kSet_NumSettings for a change that may store any.
        CChange(CStoreWriteMutex& mutex, EAudioGraphSetting changed)
            : m_Changes(mutex.m_Changes), m_Changed(changed), m_Hold(mutex)
        {
        }
        CChange(const CChange&) = delete;
        CChange& operator=(const CChange&) = delete;
        ~CChange() { m_Changes.Count(m_Changed); }

    private:
        CStoreChanges& m_Changes;
        const EAudioGraphSetting m_Changed;
        const CHold m_Hold;
    };

    static std::wstring GetName(const std::wstring& productId) { return CProductMutex::GetName(kPurpose, productId); }

    explicit CStoreWriteMutex(const std::wstring& productId)
        : CProductMutex(kPurpose, productId, kRecordedAs), m_Changes(productId)
    {
    }

    CStoreChanges& GetChanges() { return m_Changes; }

private:
    static constexpr char kRecordedAs[] = "AudioGraphSettings::Registry::CStoreWriteMutex::Take";
    static constexpr wchar_t kPurpose[] = L"Writes";

    CStoreChanges m_Changes;
};

} // namespace AudioGraphSettings::Registry
