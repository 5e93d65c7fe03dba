// How the exported C functions find the network and the device they act on.
#pragma once

#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#define LUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace LumApi {
inline CLumaroNetwork& Net()
{
    return CLumaroNetwork::Instance();
}
// The current sonar (functions without an id); null when there is none.
inline CLumSonar* Cur()
{
    return Net().GetCurrentSonar();
}
// The sonar or hub of an id, made on first use; null for id 0.
inline CLumSonar* ById(uint16_t id)
{
    return Net().FindOrCreateSonar(id);
}
inline CLumHub* HubById(uint16_t id)
{
    return Net().FindOrCreateHub(id);
}
// Production software mode: programming and engineering commands are allowed.
inline bool Prod()
{
    return Net().mode == LumRec::kModeProd;
}
} // namespace LumApi
