#pragma once

#include <CorvaneFXBSettingsControl.h>

#include <cstdint>

namespace AudioGraphSettings
{

// The twelve events that travel between processes. A dispatcher sends those that it is called with, and a monitor
// calls its clients with those that arrive. A client overrides the ones that it cares about.
class ANotificationClient
{
public:
    virtual void ApplicationAdded(const GUID& /*appId*/) {}
    virtual void ApplicationRemoved(const GUID& /*appId*/) {}
    virtual void ApplicationChanged(const GUID& /*appId*/) {}
    virtual void ApplicationSettingChanged(const GUID& /*appId*/, EAudioGraphSetting) {}
    virtual void ProfileAdded(const GUID& /*profileId*/) {}
    virtual void ProfileRemoved(const GUID& /*profileId*/) {}
    virtual void ProfileChanged(const GUID& /*profileId*/) {}
    virtual void ProfileSettingChanged(const GUID& /*profileId*/, EAudioGraphSetting) {}
    virtual void GlobalSettingChanged(EAudioGraphSetting) {}
    virtual void DeviceSettingChanged(const GUID& /*deviceId*/, EAudioGraphSetting) {}
    virtual void StreamAdded(const GUID& /*appId*/, std::uint32_t /*streamId*/) {}
    virtual void StreamRemoved(const GUID& /*appId*/, std::uint32_t /*streamId*/) {}

protected:
    ~ANotificationClient() = default;
};

} // namespace AudioGraphSettings
