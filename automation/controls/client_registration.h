#pragma once

#include "automation/com/boundary.h"
#include "foundation/client_list.h"

// The bodies of RegisterNotificationClient and UnregisterNotificationClient, which both controls have.
// Neither takes or drops a reference: a client unregisters before it dies.
namespace Com
{

template <class Client>
HRESULT RegisterClient(const char* method, CClientList<Client>& clients, Client** client)
{
    return Guard({client}, [&] {
        if (!*client)
        {
            return Common::Error::Report(method, kErr_InvalidParameter);
        }
        clients.Add(*client);
        return kErr_None;
    });
}

template <class Client>
HRESULT UnregisterClient(CClientList<Client>& clients, Client** client)
{
    return Guard({client}, [&] {
        clients.Remove(*client);
        return S_OK;
    });
}

} // namespace Com
