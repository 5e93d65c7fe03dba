// CEComm: the base of the comms windows that own ports, with the decoder and encoder registries.
#pragma once

#include "comms/decoders/Decode.h"
#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"

#include <list>
#include <map>
#include <string>

class CPort;

// The framework layer between the base window and the comms windows; adds nothing.
class COruComm : public COruWnd {
    ORU_DECLARE_DYNCREATE(COruComm)
};

class CEComm : public COruComm, public CPortOwner {
    ORU_DECLARE_DYNCREATE(CEComm)

public:
    CEComm();
    ~CEComm() override;
    // Copies the comms state of another window (not the base window's).
    CEComm& operator=(const CEComm& o);

    void SetOption(const std::string& key, const std::string& value) override;
    void OnInfoMsg(int id, void* payload) override;

    // What ports call on their owner; the comms windows override them.
    void SendData(unsigned port, char* text) override;
    void SendData(unsigned port, TX_MSG* msg) override;
    virtual void NewData(unsigned port, double t, std::string text);
    void SendBaud(unsigned port) override;
    void ProcessZDA(CTm80& time, const CUtcTime& utc) override;
    virtual void OnEnableBtn();
    void PortUpdated(CPort& port) override;

    // The display text of a terminator character; empty when it has none.
    std::string CharName(int code) const;

    // ---- registries: filled once per process, in an order the settings files depend on ----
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

    double m_spare = 0.0;
    int m_nBanks = 8;
    int m_commsEnabled = 0;
    std::map<int, std::string> m_charNames;
};
