/* lumclient: a small C program that drives LumaroComms through its C interface only and prints what its handler sees. */
#include "sonarnet/LumaroComms.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void OnPacket(int code, int length, void* packet)
{
    const unsigned char* p = (const unsigned char*)packet;
    printf("code %d len %d type %d\n", code, length, p ? p[0] : -1);
    fflush(stdout);
}

/* lumclient [id] [alt a.b.c.d] [seconds] [mode]: starts the network for sonar id, sends to the
   alternative address, asks for diagnostic information once and prints codes until the time is up. */
int main(int argc, char** argv)
{
    int id = argc > 1 ? atoi(argv[1]) : 5;
    unsigned a = 127, b = 0, c = 0, d = 2;
    if (argc > 2 && sscanf(argv[2], "%u.%u.%u.%u", &a, &b, &c, &d) != 4) {
        fprintf(stderr, "lumclient: bad address %s\n", argv[2]);
        return 2;
    }
    int seconds = argc > 3 ? atoi(argv[3]) : 1;
    const char* mode = argc > 4 ? argv[4] : "Oru";
    char version[32];

    LUM_SetLumaroSoftwareMode(mode);
    LUM_SetHandlerFunction(OnPacket);
    /* The device exists before the network starts, so nothing is ever sent to the default address. */
    LUMX_UseAltSonarIPAddress((uint16_t)id, (uint8_t)a, (uint8_t)b, (uint8_t)c, (uint8_t)d, 255, 255, 255, 0);
    LUMX_TxToAltIPAddress((uint16_t)id, 1);
    int ok = LUM_StartLumaroNetworkWithResult(id);
    if (LUM_GetVNumStringLen() < (int)sizeof version) {
        LUM_GetVNumString(version, (int)sizeof version - 1);
        printf("version %s\n", version);
    }
    printf("start %d\n", ok);
    fflush(stdout);
    LUMX_RequestDiagnosticInfo((uint16_t)id);
    sleep((unsigned)seconds);
    LUM_SetHandlerFunction(NULL);
    LUM_StopLumaroNetwork();
    printf("stopped\n");
    return ok ? 0 : 1;
}
