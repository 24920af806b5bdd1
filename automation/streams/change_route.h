#pragma once

#include "automation/streams/stream_manager.h"

#include <memory>
#include <optional>

namespace AudioGraphSettings
{

// Where a change goes once it is stored: into the live streams, and out to every process.
//
// It belongs to one initialisation of a control. The objects that clients hold refer to it weakly, and once it has
// expired they refuse to make a change that nobody would hear of.
struct ChangeRoute
{
    std::shared_ptr<CStreamManager> streams;
    std::shared_ptr<ANotificationClient> dispatcher;

    // The event for a setting of the scope with that source and GUID.
    void AnnounceSetting(EAudioGraphSettingSource source, const GUID& scopeId, EAudioGraphSetting id) const
    {
        switch (source)
        {
        case kSetS_Application:
            return dispatcher->ApplicationSettingChanged(scopeId, id);
        case kSetS_Profile:
            return dispatcher->ProfileSettingChanged(scopeId, id);
        case kSetS_Device:
            return dispatcher->DeviceSettingChanged(scopeId, id);
        default:
            return dispatcher->GlobalSettingChanged(id);
        }
    }
};

// Taken before a change is stored, and let go once it is in the streams, before it is announced: no other change of the
// product, in any process, comes between the two, and the streams being born meanwhile load again what it changed. A
// change that stores one setting names it. A store without a route governs no stream, and takes nothing.
inline std::optional<Registry::CStoreWriteMutex::CChange> HoldStoreWrites(const ChangeRoute* route,
                                                                          EAudioGraphSetting changed = kSet_NumSettings)
{
    if (!route)
    {
        return std::nullopt;
    }
    return std::optional<Registry::CStoreWriteMutex::CChange>(std::in_place, route->streams->GetStoreWriteMutex(),
                                                              changed);
}

inline bool IsComplete(const std::shared_ptr<ChangeRoute>& route)
{
    return route && route->streams && route->dispatcher;
}

} // namespace AudioGraphSettings
