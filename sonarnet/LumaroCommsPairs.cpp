// The exported LUM_ / LUMX_ pairs, made from their list: each finds its sonar and hands it to the pair's helper.
#include "sonarnet/LumaroCommsPairs.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumApi;

// Expands each row of the pair list into two exported functions that differ only in how they find
// the sonar: Cur() for LUM_, ById(id) for LUMX_. Both then call the same helper, found in LumApi
// through the using directive, with the sonar put before the row's arguments. A row without a
// result skips the helper when the sonar is null, so output pointers, as in GetRunMode, are then
// not written. The helpers are defined in other sources and only declared by the included list
// header.
#define LUM_PAIR_DEFINE_DO(name, params, args)                                                                         \
    LUM_EXPORT void LUM_##name params                                                                                  \
    {                                                                                                                  \
        if (CLumSonar* s = Cur())                                                                                      \
            name##On LUM_PAIR_PREPEND(*s, args);                                                                       \
    }                                                                                                                  \
    LUM_EXPORT void LUMX_##name LUM_PAIR_PREPEND(uint16_t id, params)                                                  \
    {                                                                                                                  \
        if (CLumSonar* s = ById(id))                                                                                   \
            name##On LUM_PAIR_PREPEND(*s, args);                                                                       \
    }

// The same two functions with a result; none is returned only when the lookup gives null.
// GetStartRange, for instance, becomes a LUM_ function that returns GetStartRangeOn(*s), or 0
// without a current sonar. For an id not used before, LUMX_ makes the sonar and returns what its
// helper reads from it, not none.
#define LUM_PAIR_DEFINE_GET(type, name, params, args, none)                                                            \
    LUM_EXPORT type LUM_##name params                                                                                  \
    {                                                                                                                  \
        if (CLumSonar* s = Cur())                                                                                      \
            return name##On LUM_PAIR_PREPEND(*s, args);                                                                \
        return none;                                                                                                   \
    }                                                                                                                  \
    LUM_EXPORT type LUMX_##name LUM_PAIR_PREPEND(uint16_t id, params)                                                  \
    {                                                                                                                  \
        if (CLumSonar* s = ById(id))                                                                                   \
            return name##On LUM_PAIR_PREPEND(*s, args);                                                                \
        return none;                                                                                                   \
    }

// Writes out all the definitions. No semicolon follows, because each row expands to complete
// function bodies, and the rows themselves have no separators between them.
LUM_SONAR_PAIRS(LUM_PAIR_DEFINE_DO, LUM_PAIR_DEFINE_GET)
