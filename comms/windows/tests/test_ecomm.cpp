// Tests of the comms window base and the registries: fill once, survive the windows, options, enable state, character names.
#include "comms/windows/EComm.h"

#include "comms/decoders/HdgDecoders.h"
#include "comms/decoders/PosDecoders.h"
#include "comms/ports/tests/CommsTap.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The registries are static and shared by the windows. Two windows alive together must not fill
// them twice, and destroying both must not empty them.
TEST(Registry, FilledOnceAndKeptAfterTheWindowsAreGone)
{
    {
        CEComm a, b;
        EXPECT_EQ(CCommsRegistry::s_decodes.GetSize(), 33u);
        EXPECT_EQ(CCommsRegistry::s_decodes_names.size(), 34u);
        EXPECT_EQ(CCommsRegistry::s_encodes.GetSize(), 4u);
        EXPECT_EQ(CCommsRegistry::s_encodes_names.size(), 5u);
        EXPECT_EQ(CCommsRegistry::s_decodes_names.front(), "<none>");
        EXPECT_EQ(CCommsRegistry::s_decodes_names.back(), "Vosk Pressure");
    }
    CEComm later;
    EXPECT_EQ(CCommsRegistry::s_decodes.GetSize(), 33u);
    CPort port;
    // A port stores only the index; SetDecode turns it into a decoder object. Index 5 is
    // OctansAll, so the registry must still be usable after the first windows have gone.
    port.m_decode = 5;
    port.SetDecode();
    EXPECT_TRUE(dynamic_cast<CSD_OctansAll*>(port.GetDecoder()));
}

TEST(Registry, IndicesAreStablePositions)
{
    CCommsRegistry::InitDecode();
    struct Case {
        int index;
        const char* name;
        const char* cls;
    };
    // Samples from the start, middle and end. An entry inserted or removed in between shifts the
    // later ones and fails here, as it would change the meaning of stored indices.
    const Case cases[] = {{1, "GPGGA", "CSD_GPGGA"},          {5, "OctansAll", "CSD_OctansAll"},
                          {18, "Simrad EM3000", "CSD_S3000"}, {21, "QVX DTS", "CDecodeTELDataToTidora"},
                          {28, "ZDA", "CSD_GPZDA"},           {33, "Vosk Pressure", "CSD_VoskPressure"}};
    for (const Case& c : cases) {
        // Indices count from 1 and the list from 0: GPGGA, index 1, is element 0, and Vosk
        // Pressure, index 33, is element 32.
        const CDecodeType* t = CCommsRegistry::s_decodes[unsigned(c.index - 1)];
        EXPECT_EQ(t->index, c.index);
        EXPECT_EQ(t->name, c.name);
        EXPECT_STREQ(t->cls->m_lpszClassName, c.cls);
        EXPECT_EQ(CommsTest::DecoderIndex(c.name), c.index);
        EXPECT_EQ(CCommsRegistry::DecodeName(c.index), c.name);
    }
    // A stored index outside the registry names no decoder.
    for (int index : {-1, 0, 34})
        EXPECT_EQ(CCommsRegistry::DecodeName(index), "") << index;

    // Encoders are stored by position too; each carries one of the sonar task's outputs, which is what the
    // serial comms window chooses a port's texts by.
    CCommsRegistry::InitEncode();
    // The registry's name and the encoder's own can differ: the list shows "PQVXTAR" where the
    // object calls itself "QVXTAR". Both are checked.
    struct EncoderCase {
        int index;
        const char* shown;
        const char* cls;
        const char* name;
        ETaskOutput carries;
    };
    const EncoderCase encoders[] = {
        {1, "PQVXTAR", "CEncodeTargetDataFromTidora", "QVXTAR", ETaskOutput::kTargetSentences},
        {2, "PQVXTR1", "CEncodeTargetData1", "QVXTR1", ETaskOutput::kTargetSentences},
        {3, "Tgt/HB JSON Payloads", "CEncodeJSONPayloads", "Tgt/HB JSON Payloads", ETaskOutput::kJSONPayloads},
        {4, "PQVXSTA", "CEncodeStatusSentence", "QVXSTA", ETaskOutput::kStatusSentence}};
    for (const EncoderCase& c : encoders) {
        const CEncodeType* t = CCommsRegistry::s_encodes[unsigned(c.index - 1)];
        EXPECT_EQ(t->index, c.index);
        EXPECT_EQ(t->name, c.shown);
        EXPECT_STREQ(t->cls->m_lpszClassName, c.cls);
        // The object is made through its runtime class, so the test also proves that the class can
        // be created dynamically. The unique_ptr owns it; the cast below only borrows it.
        std::unique_ptr<CObject> made(t->cls->CreateObject());
        auto* encoder = dynamic_cast<CEncode*>(made.get());
        ASSERT_TRUE(encoder) << c.shown;
        EXPECT_EQ(encoder->m_name, c.name);
        EXPECT_EQ(encoder->m_taskOutput, c.carries) << c.shown;
    }
    // The plain encoder carries nothing of the task.
    EXPECT_FALSE(CEncode().m_taskOutput);
}

TEST(Registry, SecondRegistrationOfANameKeepsTheFirst)
{
    CCommsRegistry::InitDecode();
    // The same name with another class. Were it accepted, either the count would grow or index 1
    // would silently decode something else; the registry is static, so later tests would see that
    // too.
    CCommsRegistry::AddDecode("GPGGA", ORU_RUNTIME_CLASS(CSD_PPS));
    EXPECT_EQ(CCommsRegistry::s_decodes.GetSize(), 33u);
    EXPECT_EQ(CCommsRegistry::s_decodes[0]->cls, ORU_RUNTIME_CLASS(CSD_GPGGA));
}

TEST(CommsWindow, BanksOption)
{
    // The value must be a number as a whole: "4x" is not read as 4 but gives 8, the same as "x4".
    const std::pair<const char*, int> cases[] = {{"4", 4}, {"4x", 8}, {"", 8}, {"x4", 8}};
    for (auto [value, banks] : cases) {
        CEComm w;
        w.SetOption("nBanks", value);
        EXPECT_EQ(w.m_nBanks, banks) << value;
    }
}

TEST(CommsWindow, EnableFollowsTheBroadcastOnlyWhileShown)
{
    CEComm shown, hidden;
    hidden.m_show = 0;
    shown.m_commsEnabled = 1;
    // Switching on in one window is broadcast to the others. The hidden one, with m_show at 0,
    // must not take it over.
    shown.OnEnableBtn();
    EXPECT_EQ(shown.m_commsEnabled, 1);
    EXPECT_EQ(hidden.m_commsEnabled, 0);
    // Sent from no particular window, so the shown one must follow a broadcast it did not start.
    COruWnd::InfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(0));
    EXPECT_EQ(shown.m_commsEnabled, 0);
}

TEST(CommsWindow, CharacterNames)
{
    CEComm w;
    EXPECT_EQ(w.m_name, "EComm");
    // The codes are ASCII. Carriage return, line feed and space get readable names, while 34 and
    // 63 come back as the character itself.
    const std::pair<int, const char*> cases[] = {{13, "<CR>"}, {10, "<LF>"}, {32, "[Space]"}, {34, "\""},
                                                 {63, "?"},    {48, ""},     {65, ""},        {5, ""}};
    for (auto [code, name] : cases)
        EXPECT_EQ(w.CharName(code), name) << code;
}

} // namespace
