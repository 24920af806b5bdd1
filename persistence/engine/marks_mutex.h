#pragma once

#include "persistence/engine/product_mutex.h"

namespace AudioGraphSettings::Registry
{

// Keeps two processes from reading, changing and writing back the marks of a stream at the same time. There is one
// for all the streams of a product, so that a write into many of them need take it only once.
class CMarksMutex final : public CProductMutex
{
public:
    static std::wstring GetName(const std::wstring& productId) { return CProductMutex::GetName(kPurpose, productId); }

    explicit CMarksMutex(const std::wstring& productId) : CProductMutex(kPurpose, productId, kRecordedAs) {}

private:
    static constexpr char kRecordedAs[] = "AudioGraphSettings::Registry::CMarksMutex::Take";
    static constexpr wchar_t kPurpose[] = L"Marks";
};

} // namespace AudioGraphSettings::Registry
