/*
 * Turns a setting type known only at run time into an AnyValue. The empty value fixes which
 * alternative is held, and that alternative then decides how the default from the traits is
 * copied.
 */
#include "persistence/engine/setting_values.h"

#include <utility>

namespace AudioGraphSettings
{

// Catches a missing alternative, but not two that are swapped.
static_assert(std::variant_size_v<AnyValue> == kSetT_NumTypes);

AnyValue MakeEmptyValue(EAudioGraphSettingType type)
{
    return [type]<std::size_t... types>(std::index_sequence<types...>)
    {
        // Builds one of each alternative and picks by index; a type out of range throws
        // std::out_of_range.
        return std::array{AnyValue(std::in_place_index<types>)...}.at(type);
    }
    (std::make_index_sequence<kSetT_NumTypes>());
}

AnyValue MakeDefaultValue(const SettingTraits& traits)
{
    const SettingValue& from = traits.defaultValue;
    AnyValue value = MakeEmptyValue(traits.type);
    std::visit(
        [&]<class Value>(Value& to) {
            if constexpr (Scalar<Value>)
            {
                to = from.As<Value>();
            }
            else
            {
                const auto* first = static_cast<const typename Value::value_type*>(from.payload.elements);
                to.assign(first, first + from.count);
            }
        },
        value);
    return value;
}

} // namespace AudioGraphSettings
