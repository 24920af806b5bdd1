#include "persistence/engine/cached_settings_repository.h"

#include "foundation/log.h"

namespace AudioGraphSettings
{
namespace
{

// The largest value of each type that the audio components take.
template <class Value>
constexpr std::size_t kReloadCapacity = 0;
template <>
constexpr std::size_t kReloadCapacity<std::vector<FltCouple>> = 257;
template <>
constexpr std::size_t kReloadCapacity<std::vector<float>> = 4096;
template <>
constexpr std::size_t kReloadCapacity<std::wstring> = 260;
template <>
constexpr std::size_t kReloadCapacity<std::vector<ShortString>> = 128;
template <>
constexpr std::size_t kReloadCapacity<std::vector<BYTE>> = 0x500000;

} // namespace

CCachedSettingsRepository::CCachedSettingsRepository(std::unique_ptr<ASettingsRepository> inner, bool bypass)
    : m_Inner(std::move(inner)), m_Bypass(bypass)
{
}

EErrorCode CCachedSettingsRepository::HasValue(EAudioGraphSetting id)
{
    if (m_Bypass)
    {
        return REPORT_ERROR(kErr_Unavailable);
    }
    const CScopedLock lock(m_Lock);
    return m_Slots.contains(id) ? kErr_None : kErr_Unavailable;
}

EErrorCode CCachedSettingsRepository::ReloadSetting(EAudioGraphSetting id)
{
    if (!IsSetting(id))
    {
        return REPORT_ERROR(kErr_InvalidParameter);
    }

    AnyValue scratch = MakeEmptyValue(SettingTraitsTable[id].type);
    return std::visit(
        [&]<class Value>(Value& value) {
            if constexpr (Scalar<Value>)
            {
                RETURN_IF_ERROR(m_Inner->ReadSetting(id, value));
                return Remember(id, value);
            }
            else
            {
                value.resize(kReloadCapacity<Value> + 1);
                ArrayBuffer<typename Value::value_type> buffer = {value.data(), kReloadCapacity<Value>};
                RETURN_IF_ERROR(m_Inner->ReadSetting(id, buffer));
                return Remember(id, buffer);
            }
        },
        scratch);
}

EErrorCode CCachedSettingsRepository::RWOperation(EAudioGraphSetting id, AnyValue& value, bool write)
{
    if (!IsSetting(id) || !SettingTraitsTable[id].state)
    {
        return REPORT_ERROR(kErr_NotSupported);
    }
    const SettingTraits& traits = SettingTraitsTable[id];
    if (value.index() != static_cast<std::size_t>(traits.type))
    {
        Common::Log::Write(kLog_Error, Common::Log::kTag, L"Forbiden function call!");
        return REPORT_ERROR(kErr_NotSupported);
    }

    const CScopedLock lock(m_Lock);
    if (write)
    {
        m_Slots.insert_or_assign(id, std::move(value));
    }
    else
    {
        const auto slot = m_Slots.find(id);
        value = slot != m_Slots.end() ? slot->second : MakeDefaultValue(traits);
    }
    return kErr_None;
}

} // namespace AudioGraphSettings
