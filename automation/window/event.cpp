#include "automation/window/event.h"

#include "foundation/log.h"

namespace AudioGraphSettings::GlobalProfile
{

UINT RegisterSelectionMessage()
{
    return RegisterWindowMessageW(L"AudioGraphSettings_GlobalProfile_SelectionChanged_EventName");
}

void Event::Set() const
{
    if (m_Id == 0)
    {
        Common::Log::Debug(L"Event::Set the internal event Id is 0");
    }
    else if (!PostMessageW(HWND_BROADCAST, m_Id, 0, 0))
    {
        Common::Log::Debug(L"Event::Set cannot Post the message. Error = %d", GetLastError());
    }
}

} // namespace AudioGraphSettings::GlobalProfile
