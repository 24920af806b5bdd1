#include "foundation/subkey_watch.h"

bool CSubKeyWatch::Arm(HKEY key)
{
    m_Armed = false;
    if (!m_Changed)
    {
        m_Changed.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    m_Armed = m_Changed && ResetEvent(m_Changed.Get()) &&
              RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_NAME, m_Changed.Get(), TRUE) == ERROR_SUCCESS;
    return m_Armed;
}

bool CSubKeyWatch::IsQuiet() const
{
    return m_Armed && WaitForSingleObject(m_Changed.Get(), 0) == WAIT_TIMEOUT;
}
