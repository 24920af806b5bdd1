#pragma once

#include "foundation/error.h"
#include "foundation/settings_traits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace AudioGraphSettings
{

// One element of a ShortStringArray. A text that fills it has no terminator.
using ShortString = std::array<wchar_t, 512>;

// The caller's buffer for the read of an array or a text. The count goes in as its capacity, and comes back as the
// number read or, with kErr_OutOfBounds, the number needed. A text's buffer has room for a terminator beyond that.
template <class Element>
struct ArrayBuffer
{
    Element* elements = nullptr;
    std::size_t count = 0;
};

// The typed writes and reads of a setting. Callers use the overload of the setting's own type.
class ASettingValues
{
public:
    ASettingValues() = default;
    ASettingValues(const ASettingValues&) = delete;
    ASettingValues& operator=(const ASettingValues&) = delete;
    virtual ~ASettingValues() = default;

    virtual EErrorCode WriteSetting(EAudioGraphSetting id, std::span<const BYTE> value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, std::span<const ShortString> value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, std::wstring_view value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, std::span<const float> value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, std::span<const FltCouple> value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, float value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, std::int32_t value) = 0;
    virtual EErrorCode WriteSetting(EAudioGraphSetting id, bool value) = 0;

    virtual EErrorCode ReadSetting(EAudioGraphSetting id, ArrayBuffer<BYTE>& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, ArrayBuffer<ShortString>& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, ArrayBuffer<wchar_t>& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, ArrayBuffer<float>& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, ArrayBuffer<FltCouple>& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, float& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, std::int32_t& value) = 0;
    virtual EErrorCode ReadSetting(EAudioGraphSetting id, bool& value) = 0;

    // A pointer would be taken for a bool.
    EErrorCode WriteSetting(EAudioGraphSetting id, const void* value) = delete;
};

// Implements all sixteen with the two templates Derived::Write and Derived::Read.
template <class Derived, class Interface>
class CTypedValues : public Interface
{
    using Id = EAudioGraphSetting;

public:
    using Interface::Interface;
    using Interface::WriteSetting;

    EErrorCode WriteSetting(Id id, std::span<const BYTE> value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, std::span<const ShortString> value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, std::wstring_view value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, std::span<const float> value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, std::span<const FltCouple> value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, float value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, std::int32_t value) final { return Self().Write(id, value); }
    EErrorCode WriteSetting(Id id, bool value) final { return Self().Write(id, value); }

    EErrorCode ReadSetting(Id id, ArrayBuffer<BYTE>& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, ArrayBuffer<ShortString>& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, ArrayBuffer<wchar_t>& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, ArrayBuffer<float>& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, ArrayBuffer<FltCouple>& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, float& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, std::int32_t& value) final { return Self().Read(id, value); }
    EErrorCode ReadSetting(Id id, bool& value) final { return Self().Read(id, value); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

// A value that owns its elements. The index of each alternative is its EAudioGraphSettingType.
using AnyValue = std::variant<bool, std::int32_t, float, std::vector<FltCouple>, std::vector<float>, std::wstring,
                              std::vector<ShortString>, std::vector<BYTE>>;

template <class Value>
concept Scalar = std::is_arithmetic_v<Value>;

// Zero, or without elements. The type is one of the eight.
AnyValue MakeEmptyValue(EAudioGraphSettingType type);

AnyValue MakeDefaultValue(const SettingTraits& traits);

// Reads a value of any length. The first attempt offers the capacity given, or no buffer at all.
template <class Value>
EErrorCode ReadWholeSetting(ASettingValues& settings, EAudioGraphSetting id, Value& value,
                            [[maybe_unused]] std::optional<std::size_t> capacity = std::nullopt)
{
    if constexpr (Scalar<Value>)
    {
        return settings.ReadSetting(id, value);
    }
    else
    {
        constexpr int kMaxAttempts = 3; // The value may grow between two of them.
        for (int attempt = 1;; ++attempt)
        {
            Value read;
            read.resize(capacity ? *capacity + 1 : 0);
            ArrayBuffer<typename Value::value_type> buffer = {capacity ? read.data() : nullptr, capacity.value_or(0)};
            const EErrorCode code = settings.ReadSetting(id, buffer);
            if (code == kErr_None)
            {
                read.resize(buffer.count);
                value = std::move(read);
            }
            if (code != kErr_OutOfBounds || attempt == kMaxAttempts)
            {
                return code;
            }
            capacity = buffer.count;
        }
    }
}

} // namespace AudioGraphSettings
