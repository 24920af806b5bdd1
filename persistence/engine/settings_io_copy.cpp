// The two copies between a settings object and a registry key.

#include "persistence/engine/settings_io.h"

#include "foundation/log.h"
#include "persistence/engine/settings_io_factory.h"

namespace AudioGraphSettings::Registry
{
namespace
{

// How a copy treats one type of setting: what it logs, and how much room its first read offers.
struct TypeRule
{
    const wchar_t* readFailed = nullptr; // Null: the type is not copied.
    const wchar_t* writeFailed = nullptr;
    std::optional<std::size_t> firstCapacity = std::nullopt;
};

struct CopyRules
{
    TypeRule types[kSetT_NumTypes];
    const wchar_t* notCopied;
};

// Readers of the log search for these texts, with all their differences.
#define SAVE L"AudioGraphSettings::Registry::CSettingsIO::SaveParametersToKey:"
#define LOAD L"AudioGraphSettings::Registry::CSettingsIO::LoadParametersFromKey: "
#define READ L"Error on ReadSetting setting: %i error: %i"
#define WRITE(value) L"Error on WriteSetting setting: %i" value L" error: %i"

// clang-format off
constexpr CopyRules kSaveRules = {
    {
        /* Boolean */          {SAVE L" " READ,  SAVE L" " WRITE(L" Value: %i")},
        /* LongInt */          {SAVE L"  " READ, SAVE L"  " WRITE(L" Value: %li")},
        /* Float */            {SAVE L"  " READ, SAVE L"  " WRITE(L" Value: %f")},
        /* FloatCoupleArray */ {},
        /* FloatArray */       {},
        /* String */           {L" " READ,       L" " WRITE(L" Value: %s")},
        /* ShortStringArray */ {},
        /* ByteArray */        {L" " READ,       L" " WRITE(L"")},
    },
    L" default notimpemented for setting: %i",
};

constexpr CopyRules kLoadRules = {
    {
        /* Boolean */          {READ,      LOAD WRITE(L" Value: %i")},
        /* LongInt */          {LOAD READ, LOAD WRITE(L" Value: %li")},
        /* Float */            {LOAD READ, LOAD WRITE(L" Value: %f")},
        /* FloatCoupleArray */ {},
        /* FloatArray */       {LOAD READ, LOAD WRITE(L""), 32},
        /* String */           {LOAD READ, LOAD WRITE(L" Value: %s"), 0},
        /* ShortStringArray */ {},
        /* ByteArray */        {LOAD READ, LOAD WRITE(L"")},
    },
    LOAD L"Default notimpemented for setting: %i",
};
// clang-format on

template <class Value>
EErrorCode CopySetting(ASettings& from, ASettings& to, EAudioGraphSetting id, const TypeRule& rule, Value& value)
{
    if (const EErrorCode code = ReadWholeSetting(from, id, value, rule.firstCapacity); code != kErr_None)
    {
        Common::Log::Debug(rule.readFailed, id, code);
        return code;
    }

    const EErrorCode code = to.WriteSetting(id, value);
    if (code == kErr_None)
    {
        return kErr_None;
    }
    if constexpr (Scalar<Value>)
    {
        Common::Log::Debug(rule.writeFailed, id, value, code);
    }
    else if constexpr (std::is_same_v<Value, std::wstring>)
    {
        Common::Log::Debug(rule.writeFailed, id, value.c_str(), code);
    }
    else
    {
        Common::Log::Debug(rule.writeFailed, id, code);
    }
    return code;
}

EErrorCode CopySettings(ASettings& from, ASettings& to, EAudioGraphSettingSource source, const SettingSet& mask,
                        const CopyRules& rules, bool* wroteAny)
{
    EErrorCode firstFailure = kErr_None;
    for (const SettingTraits& traits : SettingTraitsTable)
    {
        if (!traits.state || traits.settingClass != kSetC_Control || traits.source != source || !mask[traits.id])
        {
            continue;
        }
        const TypeRule& rule = rules.types[traits.type];
        if (!rule.readFailed)
        {
            Common::Log::Debug(rules.notCopied, traits.id);
            continue;
        }

        AnyValue scratch = MakeEmptyValue(traits.type);
        const EErrorCode code =
            std::visit([&](auto& value) { return CopySetting(from, to, traits.id, rule, value); }, scratch);
        Common::Error::KeepFirst(firstFailure, code);
        if (wroteAny && code == kErr_None)
        {
            *wroteAny = true;
        }
    }
    return firstFailure;
}

} // namespace

EErrorCode CSettingsIO::SaveParametersToKey(ASettings& from, HKEY target, EAudioGraphSettingSource source,
                                            bool* wroteAny)
{
    const auto engine = CSettingsIOFactory::Create(from.GetProductId(), target);
    return CopySettings(from, *engine, source, SettingSet().set(), kSaveRules, wroteAny);
}

void CSettingsIO::LoadParametersFromKey(ASettings& target, HKEY from, EAudioGraphSettingSource source,
                                        const SettingSet& mask)
{
    const auto engine = CSettingsIOFactory::Create(target.GetProductId(), from);
    std::ignore = CopySettings(*engine, target, source, mask, kLoadRules, nullptr);
}

} // namespace AudioGraphSettings::Registry
