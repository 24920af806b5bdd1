#pragma once

#include "foundation/handles.h"

// Tells whether a subkey of a key came or went since it was armed. It may tell so when nothing changed, as after the
// thread that armed it has ended, but never the other way round. Records nothing.
class CSubKeyWatch
{
public:
    // Watches from now on, until it fires or the key is closed. False if the system refuses.
    bool Arm(HKEY key);

    // Armed, and nothing has come or gone since.
    bool IsQuiet() const;

    // Tells of a change from now on, until it is armed again.
    void Disarm() { m_Armed = false; }

private:
    CHandle m_Changed;
    bool m_Armed = false;
};
