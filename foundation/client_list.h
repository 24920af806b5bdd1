#pragma once

#include "foundation/critical_section.h"

#include <algorithm>
#include <vector>

// The receivers of some notification, in the order of their registration. It neither owns nor counts them, and one
// may stand in it more than once. Any thread may use it.
template <class Client>
class CClientList
{
public:
    void Add(Client* client)
    {
        const CScopedLock lock(m_Lock);
        m_Clients.push_back(client);
    }

    // Removes every entry of the client. It waits for a walk on another thread, so no walk calls the client afterwards.
    void Remove(Client* client)
    {
        const CScopedLock lock(m_Lock);
        std::erase(m_Clients, client);
    }

    void Clear()
    {
        const CScopedLock lock(m_Lock);
        m_Clients.clear();
    }

    // Visits the clients with the lock held throughout. A visit may change the list: a client that it removes is not
    // visited any more, and one that it adds is left for the next walk.
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        const CScopedLock lock(m_Lock);
        for (Client* client : std::vector(m_Clients))
        {
            if (std::ranges::find(m_Clients, client) != m_Clients.end())
            {
                visit(*client);
            }
        }
    }

    CCriticalSection& GetLock() { return m_Lock; }

private:
    CCriticalSection m_Lock; // Guards the clients.
    std::vector<Client*> m_Clients;
};
