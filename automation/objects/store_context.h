#pragma once

#include "automation/streams/change_route.h"
#include "persistence/engine/settings.h"

#include <memory>
#include <optional>

namespace AudioGraphSettings
{

// What a store works on. Each setting that it hands out takes a copy, and so outlives it and whatever made it.
struct StoreContext
{
    std::shared_ptr<ASettings> values;
    std::shared_ptr<ASettings> defaults = nullptr;                  // Null: a reset goes back to the table's default.
    std::optional<std::weak_ptr<ChangeRoute>> route = std::nullopt; // None: changes go no further than the store.
    bool canBeModified = true;
    bool canBeReset = false;

    // Takes hold of the route, if there is one, for the length of a change. False if its control is gone.
    [[nodiscard]] bool LockRoute(std::shared_ptr<ChangeRoute>& locked) const
    {
        locked = route ? route->lock() : nullptr;
        return locked || !route;
    }
};

// The reset settings of a scope, which keep that scope alive.
template <class Scope>
std::shared_ptr<ASettings> ShareResetSettings(const std::shared_ptr<Scope>& scope)
{
    return {scope, scope->GetResetSettings()};
}

} // namespace AudioGraphSettings
