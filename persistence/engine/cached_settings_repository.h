#pragma once

#include "foundation/critical_section.h"
#include "persistence/engine/settings_repository.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace AudioGraphSettings
{

// Stands before another repository, and answers with the setting's default where that one has no value.
//
// Unless it is told to bypass its cache, it also remembers each value that passes, and answers from memory. The
// library's engines all bypass it, since other processes write the same keys. Any thread may call it.
class CCachedSettingsRepository final : public CTypedValues<CCachedSettingsRepository, ASettingsRepository>
{
public:
    CCachedSettingsRepository(std::unique_ptr<ASettingsRepository> inner, bool bypass);

    // With the cache bypassed, this only tells whether the stored value can be read.
    EErrorCode ReloadSetting(EAudioGraphSetting id) override;
    bool IsGone() const override { return m_Inner->IsGone(); }

    // Succeeds if the setting is cached. With the cache bypassed it records kErr_Unavailable, on every call.
    EErrorCode HasValue(EAudioGraphSetting id);

private:
    friend CTypedValues;

    static constexpr char kRWOperation[] = "AudioGraphSettings::CCachedSettingsRepository::RWOperation";

    template <class Element>
    using Elements = std::conditional_t<std::is_same_v<Element, wchar_t>, std::wstring, std::vector<Element>>;

    template <class Value>
    EErrorCode Write(EAudioGraphSetting id, Value value)
    {
        if constexpr (Scalar<Value>)
        {
            Value cached = {};
            if (HasValue(id) == kErr_None && ReadSlot(id, cached) == kErr_None && cached == value)
            {
                return kErr_None;
            }
        }
        RETURN_IF_ERROR(m_Inner->WriteSetting(id, value));
        return Remember(id, value);
    }

    template <class Out>
    EErrorCode Read(EAudioGraphSetting id, Out& out)
    {
        if (HasValue(id) == kErr_None)
        {
            if (const EErrorCode code = ReadSlot(id, out); code == kErr_None || code == kErr_OutOfBounds)
            {
                return code;
            }
        }

        const EErrorCode code = m_Inner->ReadSetting(id, out);
        if (code == kErr_None)
        {
            std::ignore = Remember(id, out);
        }
        // A deleted store has no values to miss: its defaults would pass a failure off as a success.
        return code == kErr_Unavailable && !IsGone() ? ReadSlot(id, out) : code;
    }

    template <Scalar Value>
    EErrorCode ReadSlot(EAudioGraphSetting id, Value& value)
    {
        AnyValue slot(std::in_place_type<Value>);
        RETURN_IF_ERROR(RWOperation(id, slot, false));
        value = std::get<Value>(slot);
        return kErr_None;
    }

    template <class Element>
    EErrorCode ReadSlot(EAudioGraphSetting id, ArrayBuffer<Element>& buffer)
    {
        constexpr std::size_t kTerminator = std::is_same_v<Element, wchar_t> ? 1 : 0;

        AnyValue slot(std::in_place_type<Elements<Element>>);
        RETURN_IF_ERROR(RWOperation(id, slot, false));
        const auto& elements = std::get<Elements<Element>>(slot);
        const std::size_t capacity = std::exchange(buffer.count, elements.size());
        if (capacity < elements.size() || (!buffer.elements && elements.size() + kTerminator > 0))
        {
            return Common::Error::Report(kRWOperation, kErr_OutOfBounds);
        }
        std::copy_n(elements.data(), elements.size() + kTerminator, buffer.elements);
        return kErr_None;
    }

    template <class Value>
    EErrorCode Remember(EAudioGraphSetting id, const Value& value)
    {
        if (m_Bypass)
        {
            return kErr_None;
        }
        return Common::Error::ContainExceptions(kRWOperation, [&] {
            AnyValue slot = Copy(value);
            return RWOperation(id, slot, true);
        });
    }

    template <class Value>
    static AnyValue Copy(const Value& value)
    {
        if constexpr (Scalar<Value>)
        {
            return value;
        }
        else
        {
            return Elements<typename Value::value_type>(value.begin(), value.end());
        }
    }

    template <class Element>
    static AnyValue Copy(const ArrayBuffer<Element>& buffer)
    {
        return Copy(std::span(buffer.elements, buffer.count));
    }

    // Moves the value into the setting's slot, or reads the slot into it. It comes in with the caller's type.
    EErrorCode RWOperation(EAudioGraphSetting id, AnyValue& value, bool write);

    const std::unique_ptr<ASettingsRepository> m_Inner;
    const bool m_Bypass;
    CCriticalSection m_Lock;                        // Guards the slots. Never held while calling m_Inner.
    std::map<EAudioGraphSetting, AnyValue> m_Slots; // A setting without one stands at its default.
};

} // namespace AudioGraphSettings
