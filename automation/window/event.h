#pragma once

#include <windows.h>

namespace AudioGraphSettings::GlobalProfile
{

// The window message that says, and says no more, that the global profile has changed. 0 on failure.
UINT RegisterSelectionMessage();

// Sends that message to every top-level window of the session, this process's included.
class Event
{
public:
    // A failure is only logged.
    void Set() const;

private:
    const UINT m_Id = RegisterSelectionMessage();
};

} // namespace AudioGraphSettings::GlobalProfile
