#pragma once

#include "foundation/registry_helper.h"
#include "persistence/engine/settings_io_factory.h"

namespace AudioGraphSettings::Registry
{

// An open key that holds setting values, with the engine that serves it.
class CSettingsKey
{
public:
    void Open(const std::wstring& productId, CRegistryKey key, EChangeTracking tracking = EChangeTracking::Off,
              std::shared_ptr<CMarksMutex> marksMutex = {})
    {
        // The key is held even if no engine can be made, so that a caller can still delete a key that it made.
        m_Engine.reset();
        m_Key = std::move(key);
        m_Engine = CSettingsIOFactory::Create(productId, m_Key.Get(), tracking, std::move(marksMutex));
    }

    void Close()
    {
        m_Engine.reset();
        m_Key.Reset();
    }

    // Both are null unless open.
    HKEY GetKey() const { return m_Key.Get(); }
    CSettingsIO* GetEngine() const { return m_Engine.get(); }

private:
    CRegistryKey m_Key;
    std::unique_ptr<CSettingsIO> m_Engine; // Goes before the key that it uses.
};

// The base of every scope. It passes the operations on values and marks to the engine of the scope's store; while the
// scope is not open they answer kErr_InvalidOperation.
//
// Opening and closing must not overlap with other calls. Destruction releases whatever is still open.
class CScopeSettings : public CTypedValues<CScopeSettings, ASettings>
{
public:
    using CTypedValues::CTypedValues;

    EErrorCode GetFirstModifiedSetting(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                       EAudioGraphSetting& id) final
    {
        return Forward(__func__,
                       [&](CSettingsIO& engine) { return engine.GetFirstModifiedSetting(device, settingClass, id); });
    }

    EErrorCode ClearModified(EAudioGraphSetting id) final
    {
        return Forward(__func__, [&](CSettingsIO& engine) { return engine.ClearModified(id); });
    }

    EErrorCode GetModifiedSettings(EAudioGraphSettingDevice device, EAudioGraphSettingClass settingClass,
                                   SettingSet& set) final
    {
        return Forward(__func__,
                       [&](CSettingsIO& engine) { return engine.GetModifiedSettings(device, settingClass, set); });
    }

    // Whether the key that was opened has since been deleted, even if another has taken its name.
    bool IsDeleted() const { return Win32Helper::RegistryHelper::IsKeyDeleted(m_Store.GetKey()); }

protected:
    template <class Call>
    EErrorCode Forward(const char* operation, Call&& call)
    {
        return m_Store.GetEngine() ? call(*m_Store.GetEngine()) : ReportFor(operation, kErr_InvalidOperation);
    }

    CSettingsKey m_Store;

private:
    friend CTypedValues;

    template <class Value>
    EErrorCode Write(EAudioGraphSetting id, Value value)
    {
        return Forward("WriteSetting", [&](CSettingsIO& engine) { return engine.WriteSetting(id, value); });
    }

    template <class Out>
    EErrorCode Read(EAudioGraphSetting id, Out& out)
    {
        return Forward("ReadSetting", [&](CSettingsIO& engine) { return engine.ReadSetting(id, out); });
    }
};

} // namespace AudioGraphSettings::Registry
