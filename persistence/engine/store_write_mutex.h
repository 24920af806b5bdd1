#pragma once

#include "persistence/engine/product_mutex.h"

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
// A new stream holds it from its first load to its announcement. So a change either comes before the loads, or finds
// the stream announced.
class CStoreWriteMutex final : public CProductMutex
{
public:
    static std::wstring GetName(const std::wstring& productId) { return CProductMutex::GetName(kPurpose, productId); }

    explicit CStoreWriteMutex(const std::wstring& productId) : CProductMutex(kPurpose, productId, kRecordedAs) {}

private:
    static constexpr char kRecordedAs[] = "AudioGraphSettings::Registry::CStoreWriteMutex::Take";
    static constexpr wchar_t kPurpose[] = L"Writes";
};

} // namespace AudioGraphSettings::Registry
