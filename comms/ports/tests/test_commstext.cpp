// The decoders' text reading without sscanf, held against sscanf itself: numbers, then whole sentence forms, on tricky and random texts; the one-walk split and checksum of a sentence against a plain split and ChecksumHolds.
#include "comms/decoders/Decode.h"
#include "comms/decoders/SentenceTable.h"
#include "platform/sys/Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using CommsText::CScan;

namespace {

// How the decoders read their texts before: sscanf on the message in the "C" locale.
int OldScan(const std::string& msg, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
int OldScan(const std::string& msg, const char* fmt, ...)
{
    // The scope lasts until the return, so vsscanf takes '.' as the decimal point whatever locale
    // the process has set.
    Sys::CCLocaleScope c;
    va_list ap;
    va_start(ap, fmt);
    // The result is the number of conversions stored, or EOF when the text ends before the first
    // one. Passing c_str() also means that a NUL inside the message ends the text.
    const int n = vsscanf(msg.c_str(), fmt, ap);
    va_end(ap);
    return n;
}

// Field texts where sscanf and a plain number parser part ways: signs, blanks, dots without digits,
// exponents cut short, hex and words, numbers out of range, junk after the number, empty ones.
const char* const kFieldTexts[] = {
    "",
    " ",
    "0",
    "-0",
    "+0",
    "12.5",
    "-12.5",
    "+12.5",
    " 7",
    "\t-7",
    "\r\n8",
    "1.",
    ".5",
    "-.5",
    "+.5",
    ".",
    "-.",
    "+",
    "-",
    "+-5",
    "--5",
    "1e5",
    "1E-5",
    "1e",
    "1e+",
    "1e-x",
    "1.e5",
    ".e5",
    "e5",
    "0x",
    "0x1A",
    "0X1p3",
    "0x.8",
    "00x1",
    "0x1p",
    "inf",
    "-inf",
    "infinity",
    "infx",
    "nan",
    "nan(12)",
    "NaN",
    "1e400",
    "-1e400",
    "1e-400",
    "1e-320",
    "1.2.3",
    "12,5",
    "12*5",
    "12 5",
    "5012.790800",
    "00806.879600",
    "0.1000000000000000055511151231257827",
    "3.4028235e38",
    "3.4028236e38",
    "1.17549435e-38",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967295",
    "4294967297",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999",
    "-99999999999999999999",
    "130711",
    "1307.5",
    "12a",
    "a12",
    "FF",
    "ff*",
    "-FF",
    "0xFFFFFFFFF",
    "-0x1",
    "\xB0",
    "1\xB0",
    "12.50\r",
};

bool SameBits(double a, double b)
{
    // Comparing bytes tells -0.0 from 0.0, which == would call equal. NaN needs its own test,
    // since two NaNs may differ in sign or payload bits and still be the same answer here.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// What one reading gave: conversions and the values in order (letters and words as numbers or text).
struct SRead {
    int count = 0;
    // Integers are stored as double too. A 32-bit int or unsigned fits a double exactly, so the
    // comparison by bits loses nothing.
    std::vector<double> numbers;
    std::string text;
};

void ExpectSame(const SRead& old, const SRead& now, const std::string& input)
{
    // The input goes into the trace because the same check runs on many thousands of texts, and a
    // bare mismatch would not tell which one failed.
    SCOPED_TRACE("input \"" + input + "\"");
    // sscanf's EOF only says that nothing was converted; every reader refuses both alike.
    EXPECT_EQ(old.count < 0 ? 0 : old.count, now.count);
    // The sizes must agree before the loop indexes both lists. ASSERT leaves only this function,
    // so the calling test goes on with its next text.
    ASSERT_EQ(old.numbers.size(), now.numbers.size());
    for (size_t i = 0; i < old.numbers.size(); ++i)
        EXPECT_TRUE(SameBits(old.numbers[i], now.numbers[i]))
            << i << ": " << old.numbers[i] << " vs " << now.numbers[i];
    EXPECT_EQ(old.text, now.text);
}

// One number conversion by sscanf ("%lf%n" and so on) and by its replacement: value and length used.
struct SNumberForm {
    // The format is also the key by which OldNumber picks its sscanf call, so a new format here
    // needs a branch there.
    const char* format;
    // Returns how many characters were used, with 0 meaning refused, and gives the value as a
    // double whatever type was read.
    std::function<size_t(std::string_view, double&)> read;
};
// The order matters: the plain decimals test takes entries 0 and 1 as the double and the float
// form.
const SNumberForm kNumberForms[] = {
    {"%lf%n", [](std::string_view s, double& v) { return CommsText::ReadDouble(s, v); }},
    {"%f%n",
     [](std::string_view s, double& v) {
         // The text is read as a float first and only then widened. Widening is exact, so
         // comparing the doubles compares the floats, and a text rounded to double precision
         // instead would show as a difference.
         float f = -1.0f;
         const size_t n = CommsText::ReadFloat(s, f);
         v = f;
         return n;
     }},
    {"%d%n",
     [](std::string_view s, double& v) {
         int i = -1;
         const size_t n = CommsText::ReadInt(s, i);
         v = i;
         return n;
     }},
    {"%2d%n",
     [](std::string_view s, double& v) {
         int i = -1;
         // The limit of two characters includes a sign, as in sscanf: "130711" gives 13 with 2
         // used, and "-12.5" gives -1 with 2 used.
         const size_t n = CommsText::ReadInt(s, i, 2);
         v = i;
         return n;
     }},
    {"%u%n",
     [](std::string_view s, double& v) {
         // sscanf's "%u" accepts a minus sign and wraps the value: "-12.5" gives 4294967284 with 3
         // characters used. The replacement has to do the same.
         unsigned u = 1;
         const size_t n = CommsText::ReadUnsigned(s, u);
         v = u;
         return n;
     }},
    {"%x%n",
     [](std::string_view s, double& v) {
         // The "0x" prefix is optional for "%x" and counts in the length: "0x1A" gives 26 with 4
         // used, "FF" gives 255 with 2 used.
         unsigned u = 1;
         const size_t n = CommsText::ReadHex(s, u);
         v = u;
         return n;
     }},
};

// Reads one number the sscanf way. The format only selects a branch; each call spells out its own
// literal, because every conversion needs a pointer to its own type and the compiler checks
// literal formats against the arguments.
SRead OldNumber(const char* format, const std::string& text)
{
    SRead r;
    int used = 0;
    double v = -1.0;
    int n = 0;
    // "%lf%n" has 'l' at index 1, so the letter tests below would miss it and let it fall through
    // to the int branch.
    if (std::strstr(format, "lf")) {
        n = OldScan(text, "%lf%n", &v, &used);
    } else if (format[1] == 'f') {
        float f = -1.0f;
        n = OldScan(text, "%f%n", &f, &used);
        v = f;
    } else if (format[1] == 'u' || format[1] == 'x') {
        unsigned u = 1;
        n = format[1] == 'u' ? OldScan(text, "%u%n", &u, &used) : OldScan(text, "%x%n", &u, &used);
        v = u;
    } else {
        int i = -1;
        n = format[1] == '2' ? OldScan(text, "%2d%n", &i, &used) : OldScan(text, "%d%n", &i, &used);
        v = i;
    }
    // "%n" stores the length but is not counted, so a number read makes n 1. Both 0 and EOF become
    // 0 here, matching a replacement that used no characters.
    r.count = n == 1 ? 1 : 0;
    // After a refusal v holds only its start value, so nothing is stored, and both sides then
    // compare as empty lists.
    if (r.count)
        r.numbers = {v, double(used)};
    return r;
}

// Every tricky field alone and with a comma after it, through each conversion: same value (to the
// bit), same length used, same refusals.
// One field read by a number form, held against what sscanf made of it.
void ExpectReadAsScanfReads(const SNumberForm& form, const std::string& text)
{
    SRead now;
    double v = -1.0;
    // A number takes at least one character, so 0 can stand for a refusal. Blanks skipped before
    // it count in the length: " 7" uses 2.
    const size_t used = form.read(text, v);
    now.count = used ? 1 : 0;
    if (used)
        now.numbers = {v, double(used)};
    ExpectSame(OldNumber(form.format, text), now, text);
}

// The second text shows where a reading stops when more follows. For "12.5,M" the double form uses
// 4 characters and the int form 2, leaving ".5,M" unread.
TEST(CommsTextNumbers, SameAsScanfOnTrickyFields)
{
    for (const SNumberForm& form : kNumberForms) {
        SCOPED_TRACE(form.format);
        for (const char* field : kFieldTexts) {
            for (const std::string& text : {std::string(field), std::string(field) + ",M"})
                ExpectReadAsScanfReads(form, text);
        }
    }
}

// Plain decimals of every length around the limits of the short exact reading (whole digits up to
// 2^53 for "%lf" and 2^24 for "%f", up to 22 and 10 decimals), with signs, leading zeros and random
// digits: what a sensor sends, read to the bit as sscanf read it. After each, what ends a field, and
// what makes it more than a plain decimal: an exponent, a hex mark, a second point.
TEST(CommsTextNumbers, SameAsScanfOnPlainDecimals)
{
    // 9007199254740993 is 2^53 + 1 and 16777217 is 2^24 + 1, each halfway between two neighbours
    // of its type, so a wrong rounding shows. 10^22 and 10^10 are the largest powers of ten that a
    // double and a float hold exactly; beyond that many decimals a single division by the power no
    // longer rounds correctly for certain.
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "900719925474099.3",
                                      "9007199254740991.",
                                      "16777216",
                                      "16777217",
                                      "1677721.7",
                                      "0.16777217",
                                      "1.0000000000000000000001",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "1.0000000001",
                                      "1.00000000001",
                                      "0000000000000000000012.5",
                                      "00000000000000000000012.5",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.1",
                                      "0.3",
                                      "2.675",
                                      "-0.0",
                                      "+0.0",
                                      "-00.000"};
    // The fixed seed makes the same texts on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(20261215);
    for (int i = 0; i < 20000; ++i) {
        // Up to 21 digits goes past what a 64-bit unsigned holds (its largest value has 20), so a
        // reader that gathers digits in one is tested beyond its range.
        const int digits = std::uniform_int_distribution<int>(1, 21)(rng);
        std::string t;
        const int sign = std::uniform_int_distribution<int>(0, 2)(rng);
        if (sign == 1)
            t += '-';
        if (sign == 2)
            t += '+';
        // The point goes before digit number "point". With three digits, 0 gives ".123" and 1
        // gives "1.23"; 3 is never reached in the loop and gives "123", or "123." when the step
        // after the loop adds the point.
        const int point = std::uniform_int_distribution<int>(0, digits)(rng);
        for (int k = 0; k < digits; ++k) {
            if (k == point)
                t += '.';
            t += char('0' + std::uniform_int_distribution<int>(0, 9)(rng));
        }
        if (point == digits && std::uniform_int_distribution<int>(0, 1)(rng))
            t += '.';
        texts.push_back(t);
    }
    // Only the two floating-point forms are run here, since the exact reading of decimals is what
    // these texts aim at.
    for (const SNumberForm& form : {kNumberForms[0], kNumberForms[1]}) {
        SCOPED_TRACE(form.format);
        for (const std::string& field : texts) {
            // The endings act differently by field: "E2" turns "2.5" into 250, "x" after a lone
            // "0" starts a hex mark, and ".7" extends "12" to 12.7 but ends "1.2" at its second
            // point.
            for (const std::string& text :
                 {field, field + ",M", field + "*5C", field + "E2", field + "x", field + ".7"}) {
                ExpectReadAsScanfReads(form, text);
                // The loops make some 240,000 comparisons. Stopping at the first text that fails
                // keeps one broken rule from flooding the log.
                if (HasFailure())
                    return;
            }
        }
    }
}

// A number parser must not follow the process locale: a decimal comma locale reads the same.
TEST(CommsTextNumbers, LocaleOfTheProcessChangesNothing)
{
    // A null argument only asks for the current locale. The string returned may be overwritten by
    // the next setlocale call, so it is copied before the switch.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = previous ? previous : "C";
    // The French locale is tried only when the German one is not installed. If neither is, the
    // locale stays as it was and the checks below still run.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    double v = 0;
    // A parser bound to a decimal-comma locale would stop at the point and report 2 characters and
    // the value 12. The right answer is 4 characters, ending before the comma.
    EXPECT_EQ(CommsText::ReadDouble("12.5,3", v), 4u);
    EXPECT_EQ(v, 12.5);
    // A hex number with a binary exponent: 1 times 2 to the power 3 is 8, and all 5 characters are
    // used.
    EXPECT_EQ(CommsText::ReadDouble("0x1p3", v), 5u);
    EXPECT_EQ(v, 8.0);
    // The locale belongs to the whole process, so it is put back before the skip below, which
    // returns from the test, and before other tests run.
    std::setlocale(LC_NUMERIC, keep.c_str());
    if (!switched)
        GTEST_SKIP() << "no decimal-comma locale installed; the C locale was tested";
}

// A sentence form the decoders read, by sscanf with its format and by the reader's steps.
struct SSentenceForm {
    const char* name;
    // Both functions must start their variables from the same values and list them in the same
    // order. A sentence that breaks off leaves the later variables untouched, and those are
    // compared as well.
    std::function<SRead(const std::string&)> old;
    std::function<SRead(const std::string&)> now;
    // Texts with a {} for each place a tricky field goes; the other places keep the text's own.
    std::vector<std::string> templates;
};

// Builds the table of sentence forms, each with the sscanf format and the equivalent chain of
// CScan steps. A template keeps the rest of its sentence valid, so that a tricky field is reached
// in its place and not refused earlier.
std::vector<SSentenceForm> SentenceForms()
{
    std::vector<SSentenceForm> forms;
    forms.push_back(
        {"PHTRH",
         [](const std::string& m) {
             SRead r;
             double a = -1, b = -1, c = -1;
             char x = '?', y = '?', z = '?';
             char tail[16] = {};
             // "%c" takes the very next character, even a blank or a comma, while "%lf" skips
             // blanks first. "%15s" stores at most 15 characters, which leaves room for the
             // closing NUL in tail.
             r.count = OldScan(m, "$PHTRH,%lf,%c,%lf,%c,%lf,%c*%15s", &a, &x, &b, &y, &c, &z, tail);
             r.numbers = {a, b, c};
             r.text = std::string{x, y, z} + tail;
             return r;
         },
         [](const std::string& m) {
             SRead r;
             double a = -1, b = -1, c = -1;
             char x = '?', y = '?', z = '?';
             std::string tail;
             CScan s(m);
             // Literals are matched but not counted, as in sscanf. For the counts to agree, a step
             // that fails must also turn the steps after it into steps that read nothing.
             s.Lit("$PHTRH,").Double(a).Lit(",").Char(x).Lit(",").Double(b).Lit(",").Char(y).Lit(",");
             s.Double(c).Lit(",").Char(z).Lit("*").Word(15, &tail);
             r.count = s.Count();
             r.numbers = {a, b, c};
             r.text = std::string{x, y, z} + tail;
             return r;
         },
         {"$PHTRH,{},P,2.00,B,0.10,O*12", "$PHTRH,1.5,{},2.00,B,0.10,O*12", "$PHTRH,1.5,P,{},B,{},O*12",
          "$PHTRH,1.5,P,2.00,B,0.10,{}*12", "$PHTRH,1.5,P,2.00,B,0.10,O*{}", "$PHTRH,1.5,,,2.0,B,0.1,O*1"}});
    // The last template has no star of its own, so the field has to bring one. Filled with "12*5"
    // it ends in "0.312*5": c is 0.312, the star matches, the tail is "5" and the count is 4.
    forms.push_back({"PHLIN",
                     [](const std::string& m) {
                         SRead r;
                         double a = -1, b = -1, c = -1;
                         char tail[16] = {};
                         r.count = OldScan(m, "$PHLIN,%lf,%lf,%lf*%15s", &a, &b, &c, tail);
                         r.numbers = {a, b, c};
                         r.text = tail;
                         return r;
                     },
                     [](const std::string& m) {
                         SRead r;
                         double a = -1, b = -1, c = -1;
                         std::string tail;
                         CScan s(m);
                         s.Lit("$PHLIN,").Double(a).Lit(",").Double(b).Lit(",").Double(c).Lit("*").Word(15, &tail);
                         r.count = s.Count();
                         r.numbers = {a, b, c};
                         r.text = tail;
                         return r;
                     },
                     {"$PHLIN,{},-0.050,0.300*79", "$PHLIN,0.1,{},0.300*79", "$PHLIN,0.1,0.2,{}*79",
                      "$PHLIN,0.1,0.2,0.3*{}", "$PHLIN,0.1,0.2,0.3{}"}});
    forms.push_back({"HEHDT",
                     [](const std::string& m) {
                         SRead r;
                         double a = -1;
                         char tail[16] = {};
                         r.count = OldScan(m, "$HEHDT,%lf,T*%15s", &a, tail);
                         r.numbers = {a};
                         r.text = tail;
                         return r;
                     },
                     [](const std::string& m) {
                         SRead r;
                         double a = -1;
                         std::string tail;
                         // The letter T is part of the literal, not a value. Where another text
                         // stands in its place, the heading still counts and the tail stays empty,
                         // so the count is 1.
                         r.count = CScan(m).Lit("$HEHDT,").Double(a).Lit(",T*").Word(15, &tail).Count();
                         r.numbers = {a};
                         r.text = tail;
                         return r;
                     },
                     {"$HEHDT,{},T*2B", "$HEHDT,4.0,{}*2B", "$HEHDT,4.0,T*{}", "$HEHDT,4.0,T{}", "$HEHDT{}"}});
    // The one value is hexadecimal. The field "0xFFFFFFFFF" has nine digits, more than a 32-bit
    // unsigned holds, so the replacement must end up with the very number that sscanf leaves
    // there.
    forms.push_back({"PHINF",
                     [](const std::string& m) {
                         SRead r;
                         unsigned a = 7;
                         char tail[16] = {};
                         r.count = OldScan(m, "$PHINF,%x*%15s", &a, tail);
                         r.numbers = {double(a)};
                         r.text = tail;
                         return r;
                     },
                     [](const std::string& m) {
                         SRead r;
                         unsigned a = 7;
                         std::string tail;
                         r.count = CScan(m).Lit("$PHINF,").Hex(a).Lit("*").Word(15, &tail).Count();
                         r.numbers = {double(a)};
                         r.text = tail;
                         return r;
                     },
                     {"$PHINF,{}*75", "$PHINF,00000000*{}", "$PHINF,{}"}});
    forms.push_back({"GGA",
                     [](const std::string& m) {
                         SRead r;
                         double utc = -1, lat = -1, lon = -1, hdop = -1, alt = -1, sep = -1;
                         char ns = '?', ew = '?';
                         int fix = -1, sats = -1;
                         // "%*c" takes a character without storing or counting it, so any two
                         // letters may stand before GGA. At most ten values count. The template
                         // with the empty fields stops after the sixth, the fix: sats finds a
                         // comma, and it and the values after it keep -1.
                         r.count = OldScan(m, "$%*c%*cGGA,%lf,%lf,%c,%lf,%c,%d,%d,%lf,%lf,M,%lf,M", &utc, &lat, &ns,
                                           &lon, &ew, &fix, &sats, &hdop, &alt, &sep);
                         // The fix and the satellite count go last here although they are read
                         // before hdop. That is harmless as long as the other function lists them
                         // alike.
                         r.numbers = {utc, lat, lon, hdop, alt, sep, double(fix), double(sats)};
                         r.text = {ns, ew};
                         return r;
                     },
                     [](const std::string& m) {
                         SRead r;
                         double utc = -1, lat = -1, lon = -1, hdop = -1, alt = -1, sep = -1;
                         char ns = '?', ew = '?';
                         int fix = -1, sats = -1;
                         CScan s(m);
                         s.Lit("$").SkipChar().SkipChar().Lit("GGA,").Double(utc).Lit(",").Double(lat).Lit(",");
                         s.Char(ns).Lit(",").Double(lon).Lit(",").Char(ew).Lit(",").Int(fix).Lit(",").Int(sats);
                         // The format's final ",M" has no step here. Text after the last
                         // conversion cannot change the count that sscanf returns, so leaving it
                         // out gives the same result.
                         s.Lit(",").Double(hdop).Lit(",").Double(alt).Lit(",M,").Double(sep);
                         r.count = s.Count();
                         r.numbers = {utc, lat, lon, hdop, alt, sep, double(fix), double(sats)};
                         r.text = {ns, ew};
                         return r;
                     },
                     {"$GPGGA,{},5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64",
                      "$GNGGA,120000,{},{},00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64",
                      "$GPGGA,120000,5130.5,N,{},W,{},08,0.9,45.0,M,47.0,M,,*64",
                      "$GPGGA,120000,5130.5,N,10.25,W,1,{},{},45.0,M,47.0,M,,*64",
                      "$GPGGA,120000,5130.5,N,10.25,W,1,8,0.9,{},{},47.0,M,,*64",
                      "$GPGGA,120000,5130.5,N,10.25,W,1,8,0.9,45,M,{},M,,*64", "${}GGA,1,2,N,3,E,1",
                      "$GPGGA,130711,5012.790800,N,00806.879600,W,2,,,,,,,*6A"}});
    forms.push_back(
        {"ZDA",
         [](const std::string& m) {
             SRead r;
             int h = -1, mi = -1, d = -1, mo = -1, y = -1, zh = -1, zm = -1;
             double s = -1;
             // The time has no separators, so the widths split it: "194104" gives 19, 41 and 4.0,
             // and "003956.00" gives 0, 39 and 56.0. "%d" is decimal, so "08" is 8 and not a bad
             // octal number.
             r.count = OldScan(m, "$%*c%*cZDA,%2d%2d%lf,%d,%d,%d,%d,%d", &h, &mi, &s, &d, &mo, &y, &zh, &zm);
             r.numbers = {double(h), double(mi), s, double(d), double(mo), double(y), double(zh), double(zm)};
             return r;
         },
         [](const std::string& m) {
             SRead r;
             int h = -1, mi = -1, d = -1, mo = -1, y = -1, zh = -1, zm = -1;
             double s = -1;
             CScan c(m);
             // The width 2 on both Int steps keeps the hour from taking the whole run of digits;
             // the seconds then read what is left, with their decimals.
             c.Lit("$").SkipChar().SkipChar().Lit("ZDA,").Int(h, 2).Int(mi, 2).Double(s).Lit(",").Int(d);
             c.Lit(",").Int(mo).Lit(",").Int(y).Lit(",").Int(zh).Lit(",").Int(zm);
             r.count = c.Count();
             r.numbers = {double(h), double(mi), s, double(d), double(mo), double(y), double(zh), double(zm)};
             return r;
         },
         {"$GPZDA,{},15,03,2024,00,00*49", "$GPZDA,{}{}12.5,15,03,2024,00,00", "$INZDA,194104,{},{},{},-05,00*73",
          "$GNZDA,003956.00,12,04,2019,{},{}*7C"}});
    forms.push_back({"AML",
                     [](const std::string& m) {
                         SRead r;
                         double a = -1, b = -1;
                         // A blank in the format matches any run of blanks, also none. The
                         // template with two adjoining fields relies on that: "12.512.5" gives
                         // 12.512, which ends at the second point, and then 0.5.
                         r.count = OldScan(m, "%lf %lf", &a, &b);
                         r.numbers = {a, b};
                         return r;
                     },
                     [](const std::string& m) {
                         SRead r;
                         double a = -1, b = -1;
                         r.count = CScan(m).Double(a).Blanks().Double(b).Count();
                         r.numbers = {a, b};
                         return r;
                     },
                     {"{} 1498.70", "10.02 {}", "{}{}"}});
    forms.push_back({"datagram text",
                     [](const std::string& m) {
                         SRead r;
                         int a = -1, b = -1, c = -1;
                         unsigned d = 1;
                         // A value that ends early breaks the chain at the next comma. With "12.5"
                         // in the third place, c is 12, the literal comma meets the point, the
                         // count is 3 and d keeps its start value 1.
                         r.count = OldScan(m, "%d,%d,%d,%u", &a, &b, &c, &d);
                         r.numbers = {double(a), double(b), double(c), double(d)};
                         return r;
                     },
                     [](const std::string& m) {
                         SRead r;
                         int a = -1, b = -1, c = -1;
                         unsigned d = 1;
                         r.count = CScan(m).Int(a).Lit(",").Int(b).Lit(",").Int(c).Lit(",").Unsigned(d).Count();
                         r.numbers = {double(a), double(b), double(c), double(d)};
                         return r;
                     },
                     {"{},-12,10,9000", "300,{},10,9000", "300,-12,{},{}"}});
    // In the templates the degree byte and the C after it are separate literals, because a hex
    // escape takes as many hex digits as follow and would swallow the C.
    forms.push_back(
        {"pressure",
         [](const std::string& m) {
             SRead r;
             double p = -1, t = -1;
             char pu[8] = {}, tu[4] = {}, w[7] = {};
             // "%7s" ends at a blank or after 7 characters. "longunits" is cut to "longuni", the
             // rest "ts" does not match "-T", and the count stays 2.
             r.count = OldScan(m, "MEASURE -P %lf -PU %7s -T %lf -TU %3s %6s", &p, pu, &t, tu, w);
             r.numbers = {p, t};
             // The bar keeps the two units apart, so that a letter moved from one to the other
             // still shows. The last word is left out of the text on both sides and shows only in
             // the count.
             r.text = std::string(pu) + "|" + tu;
             return r;
         },
         [](const std::string& m) {
             SRead r;
             double p = -1, t = -1;
             std::string pu, tu;
             CScan s(m);
             s.Lit("MEASURE").Blanks().Lit("-P").Blanks().Double(p).Blanks().Lit("-PU").Blanks();
             s.Word(7, &pu).Blanks().Lit("-T").Blanks().Double(t).Blanks().Lit("-TU").Blanks();
             // Word without a target reads and counts the last word but stores nothing, which
             // matches the fifth conversion of the format.
             s.Word(3, &tu).Blanks().Word(6);
             r.count = s.Count();
             r.numbers = {p, t};
             r.text = pu + "|" + tu;
             return r;
         },
         {"MEASURE -P {} -PU kPa -T 12.5 -TU \xB0"
          "C OK",
          "MEASURE -P 101.3 -PU {} -T {} -TU \xB0"
          "C OK",
          "MEASURE -P 101.3 -PU kPa -T 12.5 -TU {} {}", "MEASURE  -P\t101.3 -PU longunits -T 1 -TU degC OK"}});
    return forms;
}

// Puts the parts into the {} places in turn and starts again when they run out: one part fills
// every place, as "{},-12,{}" with "7" gives "7,-12,7". A pattern with places needs at least one
// part, or the modulo divides by zero.
std::string Fill(const std::string& pattern, const std::vector<std::string>& parts)
{
    std::string out;
    size_t k = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "{}") == 0) {
            out += parts[k++ % parts.size()];
            // Steps over the closing brace; the loop's own increment passes the opening one.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Each sentence form with every tricky field in each of its places, then with random texts in
// them: the same conversions, values and letters as sscanf gave.
TEST(CommsTextSentences, SameAsScanfOnTrickyAndRandomFields)
{
    std::mt19937 rng(660015);
    // Digits, signs, points, exponent and hex letters, blanks and the sentences' own marks, so
    // that random fields often look like half a number or break the sentence around them.
    const std::string alphabet = "0123456789.,+-eExX* \tPBOMNn$";
    for (const SSentenceForm& form : SentenceForms()) {
        SCOPED_TRACE(form.name);
        for (const std::string& pattern : form.templates) {
            for (const char* field : kFieldTexts) {
                const std::string m = Fill(pattern, {field});
                ExpectSame(form.old(m), form.now(m), m);
            }
            for (int i = 0; i < 300; ++i) {
                // Three parts are enough for the fullest template, which has three places; shorter
                // ones leave the rest unused.
                std::vector<std::string> parts(3);
                for (std::string& p : parts) {
                    // Length 0 is drawn too, because an empty field between two commas is a case
                    // the forms must refuse alike.
                    const int n = std::uniform_int_distribution<int>(0, 6)(rng);
                    for (int k = 0; k < n; ++k)
                        p += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
                }
                const std::string m = Fill(pattern, parts);
                ExpectSame(form.old(m), form.now(m), m);
            }
        }
    }
}

// The reading stops at a NUL in the bytes, as sscanf did on the message's C string, and a start
// past the end reads nothing.
TEST(CommsTextSentences, NulEndsTheTextAndAStartPastTheEndReadsNothing)
{
    double v = 0;
    // The length is given because a string made from the bare literal would end at the NUL. The
    // bytes are "$HEHDT,12", the NUL, then ".5,T*00": 9 + 1 + 7 = 17.
    const std::string withNul("$HEHDT,12\0.5,T*00", 17);
    EXPECT_EQ(CScan(withNul).Lit("$HEHDT,").Double(v).Lit(",").Count(), 1);
    EXPECT_EQ(v, 12.0);
    // Count and Ok answer different questions: the number was read, so the count above is 1, but
    // the comma after it met the NUL, so the chain as a whole did not hold.
    EXPECT_FALSE(CScan(withNul).Lit("$HEHDT,").Double(v).Lit(",").Ok());
    const std::string tailNul("$SDDBT,1\0,2,3.5,M", 17);
    // Index 12 is the '3' of "3.5,M". The NUL at index 8 lies before the start and so must not end
    // this reading.
    EXPECT_TRUE(CScan(tailNul, 12).Double(v).Lit(",M").Ok());
    EXPECT_EQ(v, 3.5);
    // The text has 2 characters and the start is 3, one beyond even its end. The reading must
    // refuse and leave the bytes outside the string alone.
    EXPECT_FALSE(CScan(std::string("12"), 3).Double(v).Ok());
}

} // namespace

namespace {

// The split as it was: find each comma in turn, up to the last place.
std::vector<std::pair<size_t, std::string>> PlainSplit(const std::string& msg)
{
    std::vector<std::pair<size_t, std::string>> fields;
    // A line without a start mark has no fields at all, not one field holding the whole line.
    if (msg.empty() || (msg[0] != '$' && msg[0] != '!'))
        return fields;
    size_t first = 0;
    // One place is kept free for the remainder, so the loop fills at most kMax - 1.
    while (fields.size() + 1 < CSentenceFields::kMax) {
        const size_t comma = msg.find(',', first);
        if (comma == std::string::npos)
            break;
        fields.emplace_back(first, msg.substr(first, comma - first));
        first = comma + 1;
    }
    // What is left becomes the last field, with any further commas still in it. "$A,1" gives "$A"
    // at 0 and "1" at 3; a line ending in a comma gets an empty last field.
    fields.emplace_back(first, msg.substr(first));
    return fields;
}

} // namespace

// Sentences and lines of every kind (start marks, stars anywhere, none or several, checksums right,
// wrong, cut short or of other characters, more fields than places, NULs): the split's fields and
// its checksum answer are those of a plain split and of ChecksumHolds.
TEST(CommsTextSentences, OneWalkSplitAndChecksumAsBefore)
{
    // The fixed lines cover the short and odd cases that random ones rarely hit. The last is built
    // with its length, 9, so that the NUL and the text after it stay in the line.
    std::vector<std::string> lines = {"",
                                      "$",
                                      "!",
                                      "*",
                                      "$*",
                                      "$*0",
                                      "$*00",
                                      "$,*00",
                                      "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24",
                                      "$HEHDT,4.0,T*2B",
                                      "$HEHDT,4.0,T*2b",
                                      "$HEHDT,4.0,T*2B\r",
                                      "$HEHDT,4.0,T*2",
                                      "$HEHDT,4.0,T*G2",
                                      "$HEHDT,4.0,T*2B*00",
                                      "HEHDT,4.0,T*2B",
                                      ":00FFCE -0012 +0150F-0250",
                                      std::string("$A,\0,B*00", 9)};
    // The name and 40 numbers make 41 fields, to run past the last place and show that the
    // remainder is kept whole.
    std::string many = "$MANY";
    for (int i = 0; i < 40; ++i)
        many += "," + std::to_string(i);
    lines.push_back(many);
    lines.push_back(many + "*00");
    std::mt19937 rng(20261216);
    // Commas and stars are repeated so that they are drawn more often, giving many fields and
    // several possible checksum marks in a line.
    const std::string alphabet = "$!,,,**0123456789AFaf.GPT \r";
    for (int i = 0; i < 20000; ++i) {
        std::string body;
        const int n = std::uniform_int_distribution<int>(0, 90)(rng);
        for (int k = 0; k < n; ++k)
            body += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        // Half of the lines get "$", a quarter "!" and a quarter no mark, though a body may happen
        // to begin with one.
        const int start = std::uniform_int_distribution<int>(0, 3)(rng);
        const std::string line = (start == 0 ? "" : start == 1 ? "!" : "$") + body;
        lines.push_back(line);
        // The same with its right checksum after it, and with that checksum changed.
        uint8_t x = 0;
        // The sum is the XOR of the characters after the first, which leaves out the start mark.
        // The body may hold stars of its own, so an appended sum need not make the line valid; the
        // test only asks that both checks answer alike.
        for (size_t k = 1; k < line.size(); ++k)
            x ^= uint8_t(line[k]);
        char sum[8];
        std::snprintf(sum, sizeof sum, "*%02X", x);
        lines.push_back(line + sum);
        // Flipping the lowest bit always gives another value, and the lower-case digits try the
        // other spelling of hex.
        std::snprintf(sum, sizeof sum, "*%02x", uint8_t(x ^ 1));
        lines.push_back(line + sum);
    }
    // One object is reused for all lines, so fields left over from a longer line before would show
    // up in a shorter one.
    CSentenceFields fields;
    for (const std::string& line : lines) {
        SCOPED_TRACE("line \"" + line + "\"");
        fields.Split(line);
        // This is compared for lines without a start mark as well, where the plain split has no
        // fields.
        EXPECT_EQ(fields.ChecksumHolds(), CommsText::ChecksumHolds(line));
        const auto plain = PlainSplit(line);
        ASSERT_EQ(fields.Count(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(fields.Start(i), plain[i].first) << i;
            EXPECT_EQ(fields[i], plain[i].second) << i;
        }
        // The place just after the last field must read as absent: no position and an empty text,
        // not what an earlier line left there.
        EXPECT_EQ(fields.Start(plain.size()), std::string::npos);
        EXPECT_EQ(fields[plain.size()], "");
        if (HasFailure())
            return;
    }
}

// Sentences composed with their checksum, each read back by the check every decoder uses.
TEST(CommsTextSentences, ComposedSentencesCarryTheChecksumTheirReadersCheck)
{
    using CommsText::EHexCase;
    // The sums can be checked by hand: "$Z" has only Z after its mark, whose code is 5A. For
    // "%AL01" the four characters after '%' give 0D from A and L and 01 from the digits, together
    // 0c.
    const struct {
        const char* body;
        EHexCase hex;
        const char* mark;
        const char* sent;
    } cases[] = {
        {"$PQVXTRC,1", EHexCase::kLower, "*", "$PQVXTRC,1*57\r\n"},
        {"$PQVXTRP,1", EHexCase::kUpper, "*", "$PQVXTRP,1*44\r\n"},
        {"$GPGGA,,,,,,0,,,,,,,,", EHexCase::kUpper, "*", "$GPGGA,,,,,,0,,,,,,,,*66\r\n"},
        {"$PQVXSTA,0,1,01022024,101500,", EHexCase::kLower, "*", "$PQVXSTA,0,1,01022024,101500,*66\r\n"},
        // Letter digits show the case.
        {"$Z", EHexCase::kUpper, "*", "$Z*5A\r\n"},
        {"$Z", EHexCase::kLower, "*", "$Z*5a\r\n"},
        // The proximity alarm's form: its own start mark, no mark before the checksum.
        {"%AL01", EHexCase::kLower, "", "%AL010c\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The carriage return and line feed are added after the checksum and are not part of the
        // sum.
        const std::string sent = CommsText::WithChecksum(c.body, c.hex, c.mark);
        EXPECT_EQ(sent, c.sent);
        // ChecksumHolds is asked only of sentences with a star; the form with an empty mark has
        // none in front of its sum. The check must also accept the line end that follows the
        // digits.
        if (*c.mark) {
            EXPECT_TRUE(CommsText::ChecksumHolds(sent));
        }
    }
}

TEST(CommsTextSentences, SentenceStartsAtTheLastStartMark)
{
    // Long lines put the marks on every side of the blocks a search reads at once.
    const std::string run(100, 'x');
    // The last mark of either kind wins, so a sentence cut short by the next one is passed over:
    // in "$GPHD$GPHDT" the start is 5. NULs do not end the search. With 100-character runs, the
    // second mark after two runs and one mark stands at 100 + 1 + 100 = 201.
    const struct {
        std::string line;
        size_t start;
    } cases[] = {
        {"", std::string::npos},
        {"no mark here", std::string::npos},
        {"$GPHDT,1.0,T*00", 0},
        {"!AIVDM,1,1,,A,13u?,0*00", 0},
        {"noise$GPHDT,1.0,T", 5},
        {"$GPHD$GPHDT,1.0,T", 5},
        {"$GPGGA,1!AIVDM", 8},
        {"!AIVDM,1$GPHDT", 8},
        {"ends with a mark $", 17},
        {"$", 0},
        {"!", 0},
        {"$$!!", 3},
        {"!!$$", 3},
        {std::string("\0\0$GPHDT\0", 9), 2},
        {run + run, std::string::npos},
        {"$" + run + run, 0},
        {run + "!" + run, 100},
        {run + "$" + run + "!" + run, 201},
        {run + "!" + run + "$" + run, 201},
        {run + run + "$", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommsText::SentenceStart(c.line), c.start) << c.line;
}
