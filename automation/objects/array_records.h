#pragma once

#include "automation/com/bstr.h"
#include "automation/com/safe_array.h"
#include "persistence/engine/setting_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cwchar>

// How the four records that carry an array to and from a client differ. A cell is what stands in the client's
// SAFEARRAY, and an element what stands in the store.
namespace AudioGraphSettings
{

template <class Record>
struct ArrayRecord;

template <class Value>
struct PlainCells
{
    using Cell = Value;
    using Element = Value;

    static Element ToElement(const Cell& cell) { return cell; }
    static void ToCell(const Element& element, Cell& cell) { cell = element; }
    static bool AreSame(const Element& stored, const Element& written) { return stored == written; }
};

template <>
struct ArrayRecord<FltArray> : PlainCells<float>
{
    static constexpr auto kType = kSetT_FloatArray;
    static constexpr VARTYPE kCellType = VT_R4;
    static constexpr auto kArray = &FltArray::afArray;
};

template <>
struct ArrayRecord<ByteSafeArray> : PlainCells<BYTE>
{
    static constexpr auto kType = kSetT_ByteArray;
    static constexpr VARTYPE kCellType = VT_UI1;
    static constexpr auto kArray = &ByteSafeArray::aByteArray;
};

template <>
struct ArrayRecord<FltCoupleArray> : PlainCells<FltCouple>
{
    static constexpr auto kType = kSetT_FloatCoupleArray;
    static constexpr VARTYPE kCellType = VT_RECORD;
    static constexpr auto kArray = &FltCoupleArray::afCouples;

    // Couples come out of calculations, so a difference of a few roundings is no change.
    static bool AreSame(const FltCouple& stored, const FltCouple& written)
    {
        const auto areClose = [](float a, float b) { return std::abs(a - b) <= std::abs(a + b) * FLT_EPSILON * 2; };
        return areClose(stored.fVal1, written.fVal1) && areClose(stored.fVal2, written.fVal2);
    }
};

template <>
struct ArrayRecord<BShortStringArray>
{
    using Cell = BSTR;
    using Element = ShortString;

    static constexpr auto kType = kSetT_ShortStringArray;
    static constexpr VARTYPE kCellType = VT_BSTR;
    static constexpr auto kArray = &BShortStringArray::aBString;

    static ShortString ToElement(BSTR cell)
    {
        ShortString element = {};
        std::copy_n(cell, cell ? wcsnlen(cell, element.size()) : 0, element.begin());
        return element;
    }

    static void ToCell(const ShortString& element, BSTR& cell)
    {
        Com::ReplaceBstr(cell, std::wstring(element.data(), element.size()).c_str());
    }

    static bool AreSame(const ShortString& stored, const ShortString& written)
    {
        return std::wcsncmp(stored.data(), written.data(), stored.size()) == 0;
    }
};

// Whether the record's array really has the nCount cells that the record speaks of.
template <class Record>
bool IsSound(const Record& record)
{
    using Traits = ArrayRecord<Record>;
    return Com::SafeArrayHolds(record.*Traits::kArray, record.nCount, Traits::kCellType, sizeof(typename Traits::Cell),
                               GUID_FltCouple);
}

} // namespace AudioGraphSettings
