// CCommsRegistry: the decoder and encoder registries, display names and classes in the order the settings files store as indices.
#pragma once

#include "comms/decoders/Decode.h"
#include "core/base/OruList.h"
#include "platform/sys/RuntimeClass.h"

#include <list>
#include <string>

// One registry entry: display name, class, 1-based index.
struct CDecodeType {
    std::string name;
    const CRuntimeClass* cls = nullptr;
    int index = 0;
};

struct CEncodeType {
    std::string name;
    const CRuntimeClass* cls = nullptr;
    int index = 0;
};

// Filled once per process, in an order the settings files depend on; ports make their decoders and
// encoders from it, and the comms windows offer its names.
class CCommsRegistry {
public:
    // Entry k of s_decodes has index k + 1; the names list leads with "<none>" for index 0.
    static CDSArray<CDecodeType> s_decodes;
    static std::list<std::string> s_decodes_names;
    static CDSArray<CEncodeType> s_encodes;
    static std::list<std::string> s_encodes_names;

    static void AddDecode(const std::string& name, const CRuntimeClass* cls);
    static void InitDecode();
    static void AddEncode(const std::string& name, const CRuntimeClass* cls);
    static void InitEncode();
    // The index a port stores for a decoder's display name (0, "<none>", when unknown); for tools
    // and tests that set ports up by name.
    static int DecodeIndexOf(const std::string& name);
    // The same for an encoder's display name.
    static int EncodeIndexOf(const std::string& name);
    // The display name of the decoder a port stores as index; empty for 0 and for an index the
    // registry does not hold (also before it is filled).
    static const std::string& DecodeName(int index);
    // The same for an encoder.
    static const std::string& EncodeName(int index);
};
