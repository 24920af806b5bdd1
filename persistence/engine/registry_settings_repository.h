#pragma once

#include "persistence/engine/settings_repository.h"

#include <atomic>
#include <bit>

namespace AudioGraphSettings
{

// Keeps each setting in a value of one registry key, under its storage name. Other programs share the encoding:
//
//   Boolean, LongInt, Float   REG_DWORD: the value's 32 bits
//   the array types           REG_BINARY: the elements;                "<name>Count", REG_DWORD: their number
//   String                    REG_BINARY: the text and its terminator; "<name>Count", REG_DWORD: its length + 1
//
// Any thread may call it. An array or a text takes two writes, and a reader can come between them.
class CRegistrySettingsRepository final : public CTypedValues<CRegistrySettingsRepository, ASettingsRepository>
{
public:
    // The key stays the caller's, and must outlive the repository.
    explicit CRegistrySettingsRepository(HKEY key) : m_Key(key) {}

    EErrorCode ReloadSetting(EAudioGraphSetting) override { return kErr_None; }
    bool IsGone() const override { return m_KeyDeleted; }

    static std::wstring GetCountName(const wchar_t* storageName);

private:
    friend CTypedValues;

    EErrorCode Write(EAudioGraphSetting id, bool value) { return WriteNumber(id, value ? 1 : 0); }
    EErrorCode Write(EAudioGraphSetting id, std::int32_t value) { return WriteNumber(id, std::bit_cast<DWORD>(value)); }
    EErrorCode Write(EAudioGraphSetting id, float value) { return WriteNumber(id, std::bit_cast<DWORD>(value)); }
    EErrorCode Write(EAudioGraphSetting id, std::wstring_view text);

    template <class Element>
    EErrorCode Write(EAudioGraphSetting id, std::span<const Element> elements)
    {
        return WriteCounted(id, elements.size(), std::as_bytes(elements));
    }

    template <Scalar Value>
    EErrorCode Read(EAudioGraphSetting id, Value& value)
    {
        DWORD number = 0;
        RETURN_IF_ERROR(ReadNumber(id, number));
        if constexpr (std::is_same_v<Value, bool>)
        {
            value = number != 0;
        }
        else
        {
            value = std::bit_cast<Value>(number);
        }
        return kErr_None;
    }

    EErrorCode Read(EAudioGraphSetting id, ArrayBuffer<wchar_t>& text);

    template <class Element>
    EErrorCode Read(EAudioGraphSetting id, ArrayBuffer<Element>& buffer)
    {
        return ReadArraySetting(id, buffer.elements, sizeof(Element), buffer.count);
    }

    EErrorCode WriteNumber(EAudioGraphSetting id, DWORD number);
    EErrorCode WriteCounted(EAudioGraphSetting id, std::size_t count, std::span<const std::byte> data,
                            std::size_t logAbove = SIZE_MAX);
    EErrorCode ReadNumber(EAudioGraphSetting id, DWORD& number);
    EErrorCode ReadArraySetting(EAudioGraphSetting id, void* elements, std::size_t elementSize, std::size_t& count);

    // The data of an array or a text, and the count that was read beside it.
    struct CountedValue
    {
        const wchar_t* name;
        std::wstring countName;
        DWORD count;
        std::size_t elementSize;

        // A last element that the data cuts short is one.
        std::size_t ElementsIn(DWORD size) const { return (size + elementSize - 1) / elementSize; }
    };

    // One registry value each. One that is not stored is recorded under the reader's name.
    EErrorCode QueryNumber(const char* reader, const wchar_t* name, DWORD& number);
    EErrorCode QueryData(const char* reader, const wchar_t* name, std::span<std::byte> buffer, DWORD& size);

    // As QueryData, for data that may take the count's elements at most. Data that is longer is either between the two
    // writes of another writer, who stores the count first, or damaged: LookAgain tells which. Count is the caller's
    // and changes only with kErr_OutOfBounds.
    EErrorCode QueryCounted(const char* reader, const CountedValue& value, std::span<std::byte> buffer, DWORD& size,
                            std::size_t& count);
    // Reads the count and the size once more. If neither has changed, the value cannot be read; else it was being
    // rewritten, and kErr_OutOfBounds asks the caller to read it again with room for count elements. A writer that
    // pauses between its two writes for longer than this second look leaves what a damaged value looks like.
    EErrorCode LookAgain(const char* reader, const CountedValue& value, DWORD size, std::size_t& count);
    EErrorCode Require(const char* reader, EErrorCode code, const std::optional<DWORD>& stored, DWORD& out);

    const HKEY m_Key;
    std::atomic<bool> m_KeyDeleted = false;
};

} // namespace AudioGraphSettings
