// Tests of the ".ecd" log files: the bytes written, records read back, damaged files, write failures and killed recorders.
#include "app/base/AppReportCodes.h"
#include "app/record/LogReader.h"
#include "app/record/LogStream.h"
#include "app/record/tests/LogTestUtil.h"

#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace logtest;

Bytes Stored(const std::function<void(CArchive&)>& fn)
{
    Bytes b;
    CArchive ar(b, CArchive::store);
    fn(ar);
    return b;
}

Bytes SnsrBytes(CSnsrInf& s)
{
    return Stored([&](CArchive& ar) { s.Serialize(ar); });
}

bool SamePixels(const CTgtImg& a, const uint8_t* want, size_t n)
{
    return a.m_nDataSize == n && a.m_pData && std::memcmp(a.m_pData, want, n) == 0;
}

// Building blocks of hand-made files.
void Header(CArchive& ar, uint16_t magic = ECD_FILE_MAGIC)
{
    ar.WriteU16(ECD_FILE_MAGIC);
    ar.WriteU16(magic);
    ar.WriteString("Main Data");
}

void Record(CArchive& ar, uint16_t type, uint16_t tag, const std::function<void(CArchive&)>& payload,
            uint16_t end = ECD_END_TAG)
{
    ar.WriteU16(type);
    ar.WriteU16(tag);
    payload(ar);
    ar.WriteU16(end);
}

void ImgRecord(CArchive& ar, unsigned seed, uint16_t tag = ECD_TGTIMG_TAG, uint16_t end = ECD_END_TAG)
{
    CTgtImg img;
    FillImg(img, seed, 4, 4);
    Record(
        ar, ECD_TGTIMG, tag, [&](CArchive& a) { img.Serialize(a, IMG_DATA); }, end);
}

void SnsrRecord(CArchive& ar, uint16_t tag = ECD_SNSR_TAG, uint16_t end = ECD_END_TAG)
{
    auto s = MakeSnsr(SNSR_POS, 5.0);
    Record(
        ar, ECD_SNSR, tag,
        [&](CArchive& a) {
            a.WriteU8(SNSR_POS);
            s->Serialize(a);
        },
        end);
}

void TgtRecRecord(CArchive& ar, uint16_t tag = ECD_TGTREC_TAG)
{
    CTgtImg img;
    FillImg(img, 1, 4, 4, 2);
    Record(ar, ECD_TGTREC, tag, [&](CArchive& a) { img.m_tgtRec.SerializeRB(a); });
}

void PingExRecord(CArchive& ar, uint16_t tag = ECD_PINGEX_TAG)
{
    CTgtImg img;
    FillImg(img, 1, 4, 4);
    Record(ar, ECD_PINGEX, tag, [&](CArchive& a) { img.SerializePingEx(a); });
}

void ZoomRecord(CArchive& ar, uint16_t tag = ECD_ACOUSTIC_ZOOM_TAG)
{
    CTgtImg img;
    FillImg(img, 1, 4, 4);
    Record(ar, ECD_ACOUSTIC_ZOOM, tag, [&](CArchive& a) { img.SerializeAcousticZoom(a); });
}

// Image i's record, stamped 1000 + i, its line count replaced by lines (0: as written), its end word end.
void TimedImgRecord(CArchive& ar, unsigned i, uint32_t lines, uint16_t end = ECD_END_TAG)
{
    CTgtImg img;
    FillImg(img, i, 4, 4);
    img.m_tgtRec.m_tm = 1000.0 + i;
    // As the logger writes it with run-length threshold 0.
    Bytes payload = Stored([&](CArchive& a) { img.Serialize(a, IMG_QI | IMG_DATA | IMG_RLE); });
    if (lines) {
        // After the target record, the content flags and the bytes per pixel.
        const size_t at = Stored([&](CArchive& a) { img.m_tgtRec.Serialize(a); }).size() + 5;
        std::memcpy(&payload[at], &lines, 4);
    }
    Record(
        ar, ECD_TGTIMG, ECD_TGTIMG_TAG, [&](CArchive& a) { a.Write(payload.data(), payload.size()); }, end);
}

// The logger's header, "Main Data" in the wide form, with its length claimed as units.
void LyingHeader(CArchive& ar, uint32_t units)
{
    ar.WriteU16(ECD_FILE_MAGIC);
    ar.WriteU16(ECD_FILE_MAGIC);
    ar.WriteU8(0xFF);
    ar.WriteU16(0xFFFE);
    ar.WriteU8(0xFF);
    ar.WriteU16(0xFFFF);
    ar.WriteU32(units);
    for (char ch : std::string("Main Data"))
        ar.WriteU16(uint16_t(ch));
}

// A file of a sensor record and an image's records (image(ar, i)) for each of images 1 to n, with third(ar)
// in the place of image 3's records.
Bytes FileWithThird(const std::function<void(CArchive&)>& header, unsigned n,
                    const std::function<void(CArchive&, unsigned)>& image, const std::function<void(CArchive&)>& third)
{
    return Stored([&](CArchive& ar) {
        header(ar);
        for (unsigned i = 1; i <= n; ++i) {
            SnsrRecord(ar);
            if (i == 3)
                third(ar);
            else
                image(ar, i);
        }
        ar.WriteU16(ECD_END_TAG);
    });
}

// A whole reading of a file's bytes: what it handed over, how it ended, the alarms it raised, and the times of
// its images in order.
struct Reading {
    explicit Reading(const Bytes& file) : ar(file.data(), file.size()), reader(ar, "test.ecd", c), end(reader.Read())
    {
        for (const CTgtImg* img : c.imgs)
            times.push_back(img->m_tgtRec.m_tm);
    }
    AlarmTap tap;
    Collect c;
    CArchive ar;
    CLogReader reader;
    CLogReader::End end;
    std::vector<double> times;
};

class LogFile : public ::testing::Test {
protected:
    void TearDown() override { CTgtImg::CleanupStatic(); }
    TempDir dir;
};

} // namespace

TEST_F(LogFile, EmptyRecordingIsHeaderAndOneEndWord)
{
    CLogStream s;
    ASSERT_TRUE(s.Open(dir / "LD20240305/142233_IMG.ecd", "Main Data", 8));
    s.Close();
    const Bytes want = {0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0xFE, 0xFF, 0x09, 'M', 0, 'a', 0, 'i',  0,
                        'n',  0,    ' ',  0,    'D',  0,    'a',  0,    't', 0, 'a', 0, 0xDE, 0xDE};
    EXPECT_EQ(ReadAll(dir / "LD20240305/142233_IMG.ecd"), want);

    AlarmTap tap;
    Collect c;
    EXPECT_EQ(ReadBytes(want, c), CLogReader::End::EndWord);
    EXPECT_TRUE(c.order.empty());
    EXPECT_TRUE(tap.got.empty());
}

TEST_F(LogFile, ATakenNameGetsANumberAndTheOldFileIsKept)
{
    const std::string path = dir / "LD20240305/142233_IMG.ecd";
    CLogStream a, b, c;
    ASSERT_TRUE(a.Open(path, "Main Data", 8));
    a.Close();
    const Bytes first = ReadAll(path);
    ASSERT_TRUE(b.Open(path, "Aux Data", 8));
    ASSERT_TRUE(c.Open(path, "Aux Data", 8));
    EXPECT_EQ(b.Path(), dir / "LD20240305/142233_1_IMG.ecd");
    EXPECT_EQ(c.Path(), dir / "LD20240305/142233_2_IMG.ecd");
    EXPECT_EQ(ReadAll(path), first);

    // Without a suffix to keep, the number goes before the extension.
    CLogStream d;
    ASSERT_TRUE(d.Open(path, "Main Data"));
    EXPECT_EQ(d.Path(), dir / "LD20240305/142233_IMG_1.ecd");

    // A link in the way is not followed and nothing is written through it.
    ASSERT_EQ(symlink((dir / "elsewhere.ecd").c_str(), (dir / "linked.ecd").c_str()), 0);
    CLogStream e;
    ASSERT_TRUE(e.Open(dir / "linked.ecd", "Main Data"));
    EXPECT_EQ(e.Path(), dir / "linked_1.ecd");
    EXPECT_FALSE(Sys::Exists(dir / "elsewhere.ecd"));
}

TEST_F(LogFile, OpenFileIsLockedUntilClosed)
{
    CLogStream s;
    ASSERT_TRUE(s.Open(dir / "a.ecd", "Main Data"));
    EXPECT_TRUE(Sys::IsFileLocked(s.Path()));
    const int fd = Sys::OpenRegularFile(s.Path());
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Sys::LockFile(fd, Sys::FileLock::Shared));
    s.Close();
    EXPECT_TRUE(Sys::LockFile(fd, Sys::FileLock::Shared));
    close(fd);
    EXPECT_FALSE(Sys::IsFileLocked(dir / "a.ecd"));
}

TEST_F(LogFile, UnwritableFolderRaisesOpenAlarm)
{
    AlarmTap tap;
    WriteAll(dir / "plain", {1});
    CLogStream s;
    EXPECT_FALSE(s.Open(dir / "plain/sub/x.ecd", "Main Data"));
    EXPECT_EQ(tap.Count(AppAlarm::kLogOpen), 1);
    EXPECT_NE(tap.Last().find("Logger <Open>: unable to open"), std::string::npos);
    // A closed stream takes records without writing anything or failing.
    const size_t before = tap.got.size();
    auto rec = MakeSnsr(SNSR_POS, 1);
    s.AddSnsr(rec.get());
    s.Close();
    EXPECT_EQ(tap.got.size(), before);
}

// Every record kind through a real file at both thresholds: exact at 0 (with the QI block), faint
// pixels dropped at 3; sensor records in place between the images.
TEST_F(LogFile, RecordsRoundTripAtBothThresholds)
{
    for (int thr : {0, 3}) {
        SCOPED_TRACE(thr);
        const std::string path = dir / ("rt" + std::to_string(thr) + ".ecd");
        CTgtImg a, b;
        FillImg(a, 11, 40, 16, 2);
        FillImg(b, 12, 40, 16, 0);
        auto s1 = MakeSnsr(SNSR_POS, 100.25);
        auto s2 = MakeSnsr(SNSR_GYRO, 100.5);
        auto s3 = MakeSnsr(SNSR_SET, 100.75);
        {
            CLogStream s;
            s.m_rleThresh = thr;
            ASSERT_TRUE(s.Open(path, "Main Data"));
            s.AddSnsr(s1.get());
            s.AddTgtRec(&a.m_tgtRec);
            s.AddTgtImg(&a);
            s.AddPingEx(&a);
            s.AddAcousticZoom(&a);
            s.AddSnsr(s2.get());
            s.AddTgtRec(&b.m_tgtRec); // no targets: no record
            s.AddTgtImg(&b);
            s.AddPingEx(&b);
            s.AddAcousticZoom(&b);
            s.AddSnsr(s3.get());
            EXPECT_EQ(a.m_nRLEThresh, thr);
        }
        const Bytes file = ReadAll(path);
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0xDE, 0xDE, 0xDE, 0xDE}));

        AlarmTap tap;
        Collect c;
        ASSERT_EQ(ReadBytes(file, c), CLogReader::End::EndWord);
        EXPECT_TRUE(tap.got.empty()) << tap.Last();
        EXPECT_EQ(c.order, "SISIS");
        ASSERT_EQ(c.snsr.size(), 3u);
        EXPECT_EQ(SnsrBytes(*c.snsr[0]), SnsrBytes(*s1));
        EXPECT_EQ(SnsrBytes(*c.snsr[1]), SnsrBytes(*s2));
        EXPECT_EQ(SnsrBytes(*c.snsr[2]), SnsrBytes(*s3));
        EXPECT_EQ(c.pingEx, 2);
        ASSERT_EQ(c.imgs.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const CTgtImg& w = k ? b : a;
            const CTgtImg& r = *c.imgs[k];
            EXPECT_EQ(r.m_tgtRec.m_tm, w.m_tgtRec.m_tm);
            EXPECT_EQ(r.m_tgtRec.m_taskId, w.m_tgtRec.m_taskId);
            EXPECT_EQ(r.m_tgtRec.GetCount(), w.m_tgtRec.GetCount());
            EXPECT_EQ(r.m_pingExVec.x, w.m_pingExVec.x);
            EXPECT_EQ(r.Ping()->AcousticZoom.Active, w.Ping()->AcousticZoom.Active);
            if (w.Ping()->AcousticZoom.Active) {
                EXPECT_EQ(r.Ping()->AcousticZoom.Magnification, 2.5);
                ASSERT_EQ(r.m_nAZSize, w.m_nAZSize);
                EXPECT_EQ(std::memcmp(r.m_pAZ, w.m_pAZ, w.m_nAZSize), 0);
            } else {
                EXPECT_EQ(r.m_nAZSize, 0u);
            }
            Bytes want(w.m_pData, w.m_pData + w.m_nDataSize);
            if (thr) {
                for (uint8_t& v : want)
                    if (v < thr)
                        v = 0;
                EXPECT_EQ(r.m_nState & IMG_QI, 0u);
                EXPECT_NE(r.m_nState & IMG_RLE, 0u); // the faint pixels made it pack
            } else {
                ASSERT_NE(r.m_nState & IMG_QI, 0u);
                ASSERT_EQ(r.m_nQISize, w.m_nQISize);
                EXPECT_EQ(std::memcmp(r.m_pQI, w.m_pQI, w.m_nQISize), 0);
            }
            EXPECT_TRUE(SamePixels(r, want.data(), want.size()));
        }
        EXPECT_EQ(c.imgs[0]->m_tgtRec.GetHead()->m_nRng, 2000);
    }
}

// A target record joins the image before it when that image has none; a second record of a
// kind starts a new image; extensions and zoom blocks go into the current one.
TEST_F(LogFile, RecordsGroupIntoImages)
{
    const Bytes file = Stored([](CArchive& ar) {
        Header(ar);
        ImgRecord(ar, 1); // image 1
        TgtRecRecord(ar); // joins image 1
        PingExRecord(ar);
        ZoomRecord(ar);
        TgtRecRecord(ar); // image 2
        ImgRecord(ar, 2); // joins image 2
        ImgRecord(ar, 3); // image 3
        PingExRecord(ar);
        ar.WriteU16(ECD_END_TAG);
    });
    Collect c;
    ASSERT_EQ(ReadBytes(file, c), CLogReader::End::EndWord);
    ASSERT_EQ(c.imgs.size(), 3u);
    EXPECT_EQ(c.imgs[0]->m_tgtRec.GetCount(), 2);
    EXPECT_EQ(c.imgs[0]->m_tgtRec.m_tm, 1001.0); // the target record left the image's own header alone
    EXPECT_EQ(c.imgs[1]->m_tgtRec.m_tm, 1002.0);
    EXPECT_EQ(c.imgs[2]->m_tgtRec.GetCount(), 0);
    EXPECT_EQ(c.pingEx, 2);
}

TEST_F(LogFile, DamagedFilesStopWithTheirAlarm)
{
    struct Case {
        const char* what;
        std::function<void(CArchive&)> body;
        CLogReader::End end;
        uint32_t alarm;
        const char* text;
        size_t images;
        size_t snsr;
    };
    const auto good = [](CArchive& ar) {
        SnsrRecord(ar);
        ImgRecord(ar, 1);
    };
    const Case cases[] = {
        {"wrong magic",
         [](CArchive& ar) {
             Header(ar, 0x0F0E);
             ImgRecord(ar, 1);
             ar.WriteU16(ECD_END_TAG);
         },
         CLogReader::End::Alarm, AppAlarm::kReadVersion, "not correct version", 0, 0},
        {"no bytes at all", [](CArchive&) {}, CLogReader::End::Alarm, AppAlarm::kReadVersion, "cause = empty file", 0,
         0},
        {"sensor tag",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             SnsrRecord(ar, 0xEFEE);
         },
         CLogReader::End::Alarm, AppAlarm::kReadTag, "Sensor version failure", 1, 1},
        {"target record tag",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             TgtRecRecord(ar, 0xCFCF);
         },
         CLogReader::End::Alarm, AppAlarm::kReadTag, "TgtRec version failure", 1, 1},
        {"image tag",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             ImgRecord(ar, 2, 0xDFDF);
         },
         CLogReader::End::Alarm, AppAlarm::kReadTag, "TgtImg version failure", 1, 1},
        {"ping extension tag",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             PingExRecord(ar, 0xAFAF);
         },
         CLogReader::End::Alarm, AppAlarm::kReadTag, "PingEx version failure", 1, 1},
        {"zoom tag",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             ZoomRecord(ar, 0);
         },
         CLogReader::End::Alarm, AppAlarm::kReadTag, "Acoustic version failure", 1, 1},
        {"sensor end word",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             SnsrRecord(ar, ECD_SNSR_TAG, 0xDEDF);
         },
         CLogReader::End::Alarm, AppAlarm::kReadEndTag, "Sensor tag failure", 1, 1},
        {"image end word",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
             ImgRecord(ar, 2, ECD_TGTIMG_TAG, 0);
         },
         CLogReader::End::Alarm, AppAlarm::kReadEndTag, "TgtImg tag failure", 1, 1},
        {"ping extension before any image",
         [](CArchive& ar) {
             Header(ar);
             SnsrRecord(ar);
             PingExRecord(ar);
         },
         CLogReader::End::Alarm, AppAlarm::kReadEndTag, "PingEx no image", 0, 1},
        {"zoom block after a lone target record",
         [](CArchive& ar) {
             Header(ar);
             TgtRecRecord(ar);
             ZoomRecord(ar);
         },
         CLogReader::End::Alarm, AppAlarm::kReadEndTag, "Acoustic no image", 1, 0},
        {"no final end word",
         [&](CArchive& ar) {
             Header(ar);
             good(ar);
         },
         CLogReader::End::Alarm, AppAlarm::kReadArchive, "Reader : ", 1, 1},
        {"unknown type counted as damage, sensor code 12 skipped",
         [&](CArchive& ar) {
             Header(ar);
             ImgRecord(ar, 1);
             Record(ar, 9, 0x1234, [](CArchive& a) { a.WriteU16(0x5555); });
             Record(ar, ECD_SNSR, ECD_SNSR_TAG, [](CArchive& a) {
                 a.WriteU8(SNSR_SCADA);
                 a.WriteU16(0x0707);
             });
             SnsrRecord(ar);
             ar.WriteU16(ECD_END_TAG);
         },
         CLogReader::End::EndWord, AppAlarm::kReadTag, "cause = 1 damaged record skipped (the first at byte ", 1, 1},
        {"client binary records are read and dropped",
         [&](CArchive& ar) {
             Header(ar);
             auto s = MakeSnsr(SNSR_CLIENT_BINARY, 1);
             Record(ar, ECD_SNSR, ECD_SNSR_TAG, [&](CArchive& a) {
                 a.WriteU8(SNSR_CLIENT_BINARY);
                 s->Serialize(a);
             });
             good(ar);
             ar.WriteU16(ECD_END_TAG);
         },
         CLogReader::End::EndWord, 0, "", 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bytes file = Stored(k.body);
        AlarmTap tap;
        Collect c;
        uint32_t alarm = 0;
        EXPECT_EQ(ReadBytes(file, c, &alarm), k.end);
        EXPECT_EQ(alarm, k.alarm);
        if (k.alarm) {
            EXPECT_EQ(tap.Count(k.alarm), 1);
            EXPECT_NE(tap.Last().find(k.text), std::string::npos) << tap.Last();
        } else {
            EXPECT_TRUE(tap.got.empty()) << tap.Last();
        }
        EXPECT_EQ(c.imgs.size(), k.images);
        EXPECT_EQ(c.snsr.size(), k.snsr);
    }
}

// One damaged record in the middle costs only itself (and the records of its image): the reading
// finds the next record and reads on to the end, and one alarm says how many it skipped.
TEST_F(LogFile, ADamagedRecordCostsOnlyItself)
{
    const auto image = [](CArchive& ar, unsigned i, uint32_t lines) { TimedImgRecord(ar, i, lines); };
    struct Case {
        const char* what;
        std::function<void(CArchive&)> damage; // written in the place of image 3 and its records
    };
    const Case cases[] = {
        {"more lines than written",
         [&](CArchive& ar) {
             image(ar, 3, 40);
             PingExRecord(ar);
             ZoomRecord(ar);
         }},
        {"fewer lines than written",
         [&](CArchive& ar) {
             image(ar, 3, 1);
             PingExRecord(ar);
             ZoomRecord(ar);
         }},
        {"a line count past any image",
         [&](CArchive& ar) {
             image(ar, 3, 0x7FFFFFFF);
             PingExRecord(ar);
         }},
        {"a wrong end word",
         [&](CArchive& ar) {
             ImgRecord(ar, 3, ECD_TGTIMG_TAG, 0x1234);
             PingExRecord(ar);
         }},
        {"an image's type word with bytes of nothing",
         [](CArchive& ar) {
             ar.WriteU16(ECD_TGTIMG);
             for (int i = 0; i < 37; ++i)
                 ar.WriteU8(uint8_t(i * 7));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bytes file = FileWithThird([](CArchive& ar) { Header(ar); }, 6,
                                         [&](CArchive& ar, unsigned i) {
                                             image(ar, i, 0);
                                             PingExRecord(ar);
                                             ZoomRecord(ar);
                                         },
                                         k.damage);
        Reading r(file);
        EXPECT_EQ(r.end, CLogReader::End::EndWord);
        EXPECT_EQ(r.times, (std::vector<double>{1001.0, 1002.0, 1004.0, 1005.0, 1006.0}));
        EXPECT_EQ(r.c.snsr.size(), 6u);
        EXPECT_EQ(r.c.pingEx, 5);
        EXPECT_EQ(r.reader.Skipped(), 1);
        ASSERT_EQ(r.tap.got.size(), 1u) << r.tap.Last();
        EXPECT_EQ(r.reader.AlarmText(), r.tap.Last());
        EXPECT_NE(r.tap.Last().find("test.ecd, cause = 1 damaged record skipped (the first at byte "),
                  std::string::npos)
            << r.tap.Last();
    }

    // Damage and then a cut: the cut ends the reading, and its alarm tells of the record skipped before.
    const Bytes cut = Stored([&](CArchive& ar) {
        Header(ar);
        image(ar, 1, 0);
        ImgRecord(ar, 2, ECD_TGTIMG_TAG, 0x1234);
        image(ar, 3, 0);
        ImgRecord(ar, 4);
    });
    AlarmTap tap;
    Collect c;
    uint32_t alarm = 0;
    EXPECT_EQ(ReadBytes(Bytes(cut.begin(), cut.end() - 5), c, &alarm), CLogReader::End::Alarm);
    EXPECT_EQ(alarm, AppAlarm::kReadArchive);
    EXPECT_EQ(c.imgs.size(), 2u);
    ASSERT_EQ(tap.got.size(), 1u);
    EXPECT_NE(tap.Last().find("; 1 damaged record skipped before it"), std::string::npos) << tap.Last();
}

// Damage the reading passes over, each in a file of four images: a header whose length lies, a record of
// no known kind, an image record damaged after its target record had handed the image over. Every other
// image replays, none half-filled, and the one alarm at the end counts the damage.
TEST_F(LogFile, DamagePassedOverIsCountedAndNoImageIsShownHalfFilled)
{
    struct Case {
        const char* what;
        std::function<void(CArchive&)> header;
        std::function<void(CArchive&)> third; // in the place of image 3 and its records
        std::vector<double> times;
        int dropped; // images handed over, then found damaged
        const char* text;
    };
    const auto plainHeader = [](CArchive& ar) { Header(ar); };
    // Every image as the logger writes one with targets: its target record first.
    const auto goodThird = [](CArchive& ar) {
        TgtRecRecord(ar);
        TimedImgRecord(ar, 3, 0);
        PingExRecord(ar);
    };
    const std::vector<double> all{1001, 1002, 1003, 1004}, noThird{1001, 1002, 1004};
    const Case cases[] = {
        {"a header claiming 2 GB", [](CArchive& ar) { LyingHeader(ar, 0x40000000); }, goodThird, all, 0,
         "cause = 1 damaged record skipped (the header among them; the first at byte 4)"},
        {"a header claiming 1000 characters", [](CArchive& ar) { LyingHeader(ar, 1000); }, goodThird, all, 0,
         "cause = 1 damaged record skipped (the header among them; the first at byte 4)"},
        {"a header claiming three characters more", [](CArchive& ar) { LyingHeader(ar, 12); }, goodThird, all, 0,
         "cause = 1 damaged record skipped (the header among them; the first at byte 4)"},
        {"a header claiming four characters fewer", [](CArchive& ar) { LyingHeader(ar, 5); }, goodThird, all, 0,
         "cause = 1 damaged record skipped (the header among them; the first at byte 4)"},
        {"a record of no known kind", plainHeader,
         [&](CArchive& ar) {
             Record(ar, 0x77, 0x7777, [](CArchive& a) { a.WriteU32(0x12345678); });
             goodThird(ar);
         },
         all, 0, "cause = 1 damaged record skipped (the first at byte "},
        {"an image record damaged after its target record", plainHeader,
         [](CArchive& ar) {
             TgtRecRecord(ar);
             TimedImgRecord(ar, 3, 0, 0x1234);
             PingExRecord(ar);
         },
         noThird, 1, "cause = 1 damaged record skipped (the first at byte "},
        {"an image record cut by a line count after its target record", plainHeader,
         [](CArchive& ar) {
             TgtRecRecord(ar);
             TimedImgRecord(ar, 3, 40);
             PingExRecord(ar);
         },
         noThird, 1, "cause = 1 damaged record skipped (the first at byte "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Bytes file = FileWithThird(
            k.header, 4,
            [](CArchive& ar, unsigned i) {
                TgtRecRecord(ar);
                TimedImgRecord(ar, i, 0);
                PingExRecord(ar);
            },
            k.third);
        Reading r(file);
        EXPECT_EQ(r.end, CLogReader::End::EndWord);
        EXPECT_EQ(r.times, k.times);
        for (const CTgtImg* img : r.c.imgs)
            EXPECT_EQ(img->m_tgtRec.GetCount(), 2) << img->m_tgtRec.m_tm;
        EXPECT_EQ(r.c.damaged, k.dropped);
        EXPECT_EQ(r.c.snsr.size(), 4u);
        EXPECT_EQ(r.reader.Skipped(), 1);
        ASSERT_EQ(r.tap.got.size(), 1u) << r.tap.Last();
        EXPECT_NE(r.tap.Last().find(k.text), std::string::npos) << r.tap.Last();
    }
    // Over a file, as the replay reads it, a header claiming 2 GB reads nothing of the rest as its text.
    const std::string path = dir / "lying.ecd";
    WriteAll(path, Stored([](CArchive& ar) {
                 LyingHeader(ar, 0x40000000);
                 TimedImgRecord(ar, 1, 0);
                 ar.WriteU16(ECD_END_TAG);
             }));
    CArchive ar(path, CArchive::load);
    AlarmTap tap;
    Collect c;
    CLogReader r(ar, "lying.ecd", c);
    EXPECT_EQ(r.Read(), CLogReader::End::EndWord);
    EXPECT_TRUE(r.HeaderDamaged());
    EXPECT_EQ(c.imgs.size(), 1u);
}

// A file cut at any byte ends with the archive alarm and keeps every whole image before the cut. The
// alarm says the file ended, or names the byte where the cut record starts: the file itself is fine.
TEST_F(LogFile, CutAnywhereKeepsTheWholeRecordsBefore)
{
    std::vector<size_t> ends;
    Bytes file;
    {
        CArchive ar(file, CArchive::store);
        Header(ar);
        ends.push_back(size_t(ar.GetPosition()));
        for (unsigned i = 1; i <= 3; ++i) {
            ImgRecord(ar, i);
            ends.push_back(size_t(ar.GetPosition()));
        }
    }
    bool refusedRecordSeen = false;
    for (size_t cut = ends[1] - 3; cut < file.size(); cut += 7) {
        SCOPED_TRACE(cut);
        const Bytes part(file.begin(), file.begin() + long(cut));
        AlarmTap tap;
        Collect c;
        uint32_t alarm = 0;
        EXPECT_EQ(ReadBytes(part, c, &alarm), CLogReader::End::Alarm);
        EXPECT_EQ(alarm, AppAlarm::kReadArchive);
        size_t whole = 0, recordAt = 0;
        for (size_t i = 1; i < ends.size(); ++i)
            whole += ends[i] <= cut;
        for (size_t e : ends)
            if (e <= cut)
                recordAt = e;
        const std::string refused = "Reader : record cut short or damaged at byte " + std::to_string(recordAt) +
                                    " (the file ends at byte " + std::to_string(cut) + ")";
        EXPECT_TRUE(tap.Last() == "Reader : The end of file was reached. " || tap.Last() == refused) << tap.Last();
        refusedRecordSeen |= tap.Last() == refused;
        EXPECT_EQ(c.imgs.size(), whole);
    }
    // Some cuts fall where the record's own sizes are checked against what is left of the file.
    EXPECT_TRUE(refusedRecordSeen);
}

TEST_F(LogFile, AFileLoadsAtMostTenThousandImages)
{
    const Bytes file = Stored([](CArchive& ar) {
        Header(ar);
        CTgtImg img;
        const Bytes payload = Stored([&](CArchive& a) { img.Serialize(a, 0); });
        for (int i = 0; i < CLogReader::kMaxImagesLoaded + 1; ++i)
            Record(ar, ECD_TGTIMG, ECD_TGTIMG_TAG, [&](CArchive& a) { a.Write(payload.data(), payload.size()); });
        ar.WriteU16(ECD_END_TAG);
    });
    struct Count : CLogSink {
        int n = 0;
        void Snsr(CSnsrInf* r) override { delete r; }
        void Image(CTgtImg* img) override
        {
            ++n;
            CTgtImg::DelImg(img);
        }
    } sink;
    std::vector<std::string> lines;
    Oru::ReportHook prev = Oru::SetReportHook([&](const Oru::Report& rep) {
        if (rep.kind == Oru::ReportKind::Console)
            lines.push_back(rep.text);
    });
    CArchive ar(file.data(), file.size());
    CLogReader r(ar, "big.ecd", sink);
    EXPECT_EQ(r.Read(), CLogReader::End::Limit);
    Oru::SetReportHook(prev);
    EXPECT_EQ(sink.n, CLogReader::kMaxImagesLoaded);
    // The operator is told why the replay ends before the file does.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("big.ecd"), std::string::npos);
    EXPECT_NE(lines[0].find("10000"), std::string::npos);
}

TEST_F(LogFile, CancelStopsBeforeTheNextRecord)
{
    const Bytes file = Stored([](CArchive& ar) {
        Header(ar);
        for (unsigned i = 1; i <= 5; ++i)
            ImgRecord(ar, i);
        ar.WriteU16(ECD_END_TAG);
    });
    struct Cancel : Collect {
        bool Cancelled() override { return imgs.size() == 2; }
    } c;
    EXPECT_EQ(ReadBytes(file, c), CLogReader::End::Cancelled);
    EXPECT_EQ(c.imgs.size(), 2u);
}

// A real write failure: a child process whose file may not grow past a limit (SIGXFSZ ignored, so
// the write fails with EFBIG) writes images until the limit stops it.
TEST_F(LogFile, WriteFailureStopsTheStreamOnceAndKeepsWholeRecords)
{
    const std::string path = dir / "limited.ecd";
    constexpr rlim_t kLimit = 40000;
    int got[3];
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(RunWithFileLimit(
        kLimit,
        [&](int out[3]) {
            int alarms = 0, others = 0;
            Oru::SetReportHook([&](const Oru::Report& r) { (r.code == AppAlarm::kLogImage ? alarms : others)++; });
            CLogStream s;
            s.m_rleThresh = 0;
            int written = 0;
            if (s.Open(path, "Main Data")) {
                CTgtImg img;
                FillImg(img, 5, 64, 64); // about 4 KiB a record, unpacked
                for (int i = 0; i < 30; ++i) {
                    img.m_tgtRec.m_tm = i;
                    s.AddTgtImg(&img);
                    if (s.IsOpen())
                        ++written;
                }
                s.Close();
            }
            out[0] = alarms;
            out[1] = others;
            out[2] = written;
            return s.IsOpen() ? 1 : 0;
        },
        got, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got[0], 1); // one alarm, not one per dropped record
    EXPECT_EQ(got[1], 0);
    EXPECT_GT(got[2], 0);
    EXPECT_LT(got[2], 30);

    const Bytes file = ReadAll(path);
    EXPECT_LE(file.size(), size_t(kLimit));
    AlarmTap tap;
    Collect c;
    uint32_t alarm = 0;
    EXPECT_EQ(ReadBytes(file, c, &alarm), CLogReader::End::Alarm);
    EXPECT_EQ(alarm, AppAlarm::kReadArchive);
    ASSERT_EQ(c.imgs.size(), size_t(got[2]));
    EXPECT_EQ(c.imgs.back()->m_tgtRec.m_tm, double(got[2] - 1));
}

// A recorder killed at chosen moments: its file holds every record it had reported finished, at
// most one more, and nothing garbled.
TEST_F(LogFile, KilledRecorderLosesAtMostTheRecordBeingWritten)
{
    for (int killAfter : {1, 4, 9}) {
        SCOPED_TRACE(killAfter);
        const std::string path = dir / ("kill" + std::to_string(killAfter) + ".ecd");
        int reported = 0;
        ASSERT_NO_FATAL_FAILURE(KillRecorderAfter(
            killAfter,
            [&](int reportFd) {
                CLogStream s;
                s.m_rleThresh = 0;
                if (!s.Open(path, "Main Data"))
                    _exit(1);
                // Large images, so most kills land inside one.
                CTgtImg img;
                FillImg(img, 1, 400, 256);
                for (unsigned i = 0;; ++i) {
                    auto snsr = MakeSnsr(SNSR_POS, i);
                    s.AddSnsr(snsr.get());
                    (void)!write(reportFd, "S", 1);
                    img.m_tgtRec.m_tm = i;
                    img.m_pData[0] = uint8_t(i);
                    s.AddTgtImg(&img);
                    (void)!write(reportFd, "I", 1);
                }
            },
            &reported));

        AlarmTap tap;
        Collect c;
        uint32_t alarm = 0;
        ReadBytes(ReadAll(path), c, &alarm);
        EXPECT_EQ(alarm, AppAlarm::kReadArchive); // cut short, never a wrong tag or end word
        const int records = int(c.snsr.size() + c.imgs.size());
        EXPECT_GE(records, reported);
        EXPECT_LE(records, reported + 1);
        CTgtImg want;
        FillImg(want, 1, 400, 256);
        for (size_t i = 0; i < c.imgs.size(); ++i) {
            want.m_pData[0] = uint8_t(i);
            EXPECT_EQ(c.imgs[i]->m_tgtRec.m_tm, double(i));
            EXPECT_TRUE(SamePixels(*c.imgs[i], want.m_pData, want.m_nDataSize)) << i;
        }
        for (size_t i = 0; i < c.snsr.size(); ++i)
            EXPECT_EQ(c.snsr[i]->time, double(i));
    }
}
