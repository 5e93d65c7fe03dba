// The row type of the decoder families' sentence tables and the walk that tries a decoder's rows in order.
#pragma once

#include "comms/decoders/Decode.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A reader's answer when the message is not its sentence: the decoder tries its next row.
constexpr int SENTENCE_NO_MATCH = INT_MIN;
// A reader's answer when the message is its sentence but a value lies outside what the quantity can
// be: the sentence is refused, as a damaged one is.
constexpr int SENTENCE_OUT_OF_RANGE = INT_MIN + 1;

// What a row reads: any line of an instrument's own form; a "$"/"!" sentence that must carry a
// checksum that holds; or one of the sentences whose devices send none, read without one and
// refused only when one is there and wrong.
enum SentenceForm { FORM_LINE, FORM_NMEA, FORM_NMEA_UNSUMMED };

// A "$" or "!" sentence split once at every comma into its fields (the address is field 0), for
// the readers of a family to look at by index. A field keeps whatever follows the last comma,
// checksum included. Fields past the last place are not split. Its checksum is checked once with
// the split, so a sentence is read once before its readers however many rows look at it.
class CSentenceFields {
public:
    static constexpr size_t kMax = 32;

    // Inlined into the one walk that splits, where it is most of the work a sentence costs before its reader.
    [[gnu::always_inline]] void Split(const std::string& msg)
    {
        m_text = msg;
        m_count = 0;
        m_star = std::string_view::npos;
        m_holds = true;
        if (msg.empty() || (msg[0] != '$' && msg[0] != '!'))
            return;
        const char* const p = msg.data();
        const size_t n = msg.size();
        // The sum covers the bytes between the start mark and the last '*'.
        if (const char* star = LastStar(p, n)) {
            m_star = size_t(star - p);
            m_holds = CommsText::StatedChecksumIs(m_text, m_star, CommsText::XorBytes(p + 1, m_star - 1));
        } else {
            m_holds = false;
        }
        // The commas eight bytes at a time: a field is a few bytes long, and a byte at a time the
        // walk cost as much as all the rest of reading a sentence.
        size_t first = 0;
        for (size_t at = 1; at < n && m_count + 1 < kMax; at += 8) {
            for (uint64_t commas = Commas(p + at, n - at); commas != 0 && m_count + 1 < kMax; commas &= commas - 1) {
                const size_t i = at + size_t(std::countr_zero(commas)) / 8;
                Add(first, i);
                first = i + 1;
            }
        }
        Add(first, n);
    }
    // 0 for a line that is no sentence.
    size_t Count() const { return m_count; }
    // Empty past the last field.
    std::string_view operator[](size_t i) const
    {
        return i < m_count ? m_text.substr(m_first[i], m_end[i] - m_first[i]) : std::string_view();
    }
    // Where field i starts in the message; npos past the last field.
    size_t Start(size_t i) const { return i < m_count ? m_first[i] : std::string::npos; }
    // Whether the message split last is a sentence with a '*'.
    bool HasChecksum() const { return m_count != 0 && m_star != std::string_view::npos; }
    // CommsText::ChecksumHolds of the message split last.
    bool ChecksumHolds() const { return m_holds; }
    // Whether a row of the given form may read the message split last.
    bool Admits(SentenceForm form) const
    {
        if (form == FORM_LINE || ChecksumHolds())
            return true;
        return form == FORM_NMEA_UNSUMMED && !HasChecksum();
    }

private:
    // The last '*' after the start mark, or null. It nearly always stands before two hex digits and
    // the line's CR: the last few bytes are looked at inline before the call that searches the rest.
    static const char* LastStar(const char* p, size_t n)
    {
        constexpr size_t kTail = 4;
        size_t i = n;
        for (; i > 1 && i + kTail > n; --i)
            if (p[i - 1] == '*')
                return p + i - 1;
        return i > 1 ? static_cast<const char*>(memrchr(p + 1, '*', i - 1)) : nullptr;
    }
    // The top bit of each byte of the next eight (fewer at the end of the text) that is a comma, the
    // first byte lowest.
    static uint64_t Commas(const char* p, size_t left)
    {
        static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
        constexpr uint64_t kCommas = 0x2C2C2C2C2C2C2C2CULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        uint64_t word = 0; // the bytes past the end are zeros, no commas
        if (left >= 8)
            std::memcpy(&word, p, sizeof word);
        else
            for (size_t k = 0; k < left; ++k)
                word |= uint64_t(uint8_t(p[k])) << (8 * k);
        // A byte equal to the comma becomes zero; a zero byte alone keeps its top bit clear through the
        // add of 0x7F to its low bits and the or of the byte itself.
        const uint64_t x = word ^ kCommas;
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    }

    void Add(size_t first, size_t end)
    {
        m_first[m_count] = first;
        m_end[m_count] = end;
        ++m_count;
    }

    // Offsets rather than views, left unset past the count: a message costs only its own fields.
    std::string_view m_text;
    size_t m_first[kMax];
    size_t m_end[kMax];
    size_t m_count = 0;
    size_t m_star = std::string_view::npos; // the last '*'
    bool m_holds = true;                    // ChecksumHolds
};

// One sentence one decoder of a family reads: which decoder (the family's kind), the reader, the
// part of the decoder's set the sentence fills, flags the reader acts on, and the sentence's form.
// The fields are views into msg: a reader that rewrites msg must take the message or be the last
// row of its kind.
template <class D> struct TSentence {
    int kind;
    int (*read)(D& d, const TSentence& row, double t, std::string& msg, const CSentenceFields& fields, int bank);
    int part;
    unsigned flags;
    SentenceForm form = FORM_LINE;
};

// Where each kind's rows lie in a family's table, from its first row to past its last, so a decoder
// walks its own rows and not every family member's. Found once per table; the walk still checks each
// row's kind, so rows of one kind need not stand together.
template <class Row, size_t N> struct TKindRows {
    static constexpr int kKinds = 32;

    explicit TKindRows(const Row (&rows)[N]) : table(rows)
    {
        for (size_t i = N; i-- > 0;) {
            const int kind = rows[i].kind;
            if (kind < 0 || kind >= kKinds)
                continue;
            first[kind] = i;
            if (end[kind] == 0)
                end[kind] = i + 1;
            sentences[kind] = sentences[kind] || rows[i].form != FORM_LINE;
        }
    }

    const Row* table;
    size_t first[kKinds] = {};
    size_t end[kKinds] = {};
    bool sentences[kKinds] = {}; // the kind has a row that reads "$"/"!" sentences
};

// The index of a family's table, found once. Asked twice a message: inlined, that is a look at its guard.
template <class D, size_t N>
[[gnu::always_inline]] inline const TKindRows<TSentence<D>, N>& KindRowsOf(const TSentence<D> (&table)[N])
{
    static const TKindRows<TSentence<D>, N> rows(table);
    return rows;
}

// For a decoder that reads sentences, the line from its sentence's start mark on: the bytes before it
// (noise on the line, the tail of a sentence cut short) go from the message, which is the port's last
// message too. A kind's line rows see the line so cut: their lines hold no start mark.
template <class D, size_t N>
[[gnu::always_inline]] inline void StartAtSentence(const D& d, const TSentence<D> (&table)[N], std::string& msg)
{
    const auto& rows = KindRowsOf(table);
    const bool indexed = rows.table == table && d.m_kind >= 0 && d.m_kind < rows.kKinds;
    const bool sentences = indexed ? rows.sentences[d.m_kind] : true;
    if (!sentences)
        return;
    const size_t start = CommsText::SentenceStart(msg);
    if (start != 0 && start != std::string::npos)
        msg.erase(0, start);
}

// Tries the rows of the decoder's kind in table order, the message split once for them all; the
// first reader that takes the message gives the result, else miss. A sentence whose checksum is
// wrong, or missing where its kind carries one, reaches no sentence reader: a value read from it
// could be any value (a line cut by noise, the tail of a longer one), so it is rejected unless a
// line reader takes it. A sentence with a value out of its range is refused too, and marked so.
template <class D, size_t N>
int ReadSentences(D& d, const TSentence<D> (&table)[N], double t, std::string& msg, int bank, int miss)
{
    const auto& rows = KindRowsOf(table);
    StartAtSentence(d, table, msg);
    size_t begin = 0, stop = N;
    // A kind out of the index's range, or another table of the same shape, walks the whole table.
    if (rows.table == table && d.m_kind >= 0 && d.m_kind < rows.kKinds) {
        begin = rows.first[d.m_kind];
        stop = rows.end[d.m_kind];
    }
    d.m_outOfRange = false;
    CSentenceFields fields;
    fields.Split(msg);
    bool refused = false;
    for (size_t i = begin; i < stop; ++i) {
        const TSentence<D>& row = table[i];
        if (row.kind != d.m_kind)
            continue;
        if (!fields.Admits(row.form)) {
            refused = true;
            continue;
        }
        const int r = row.read(d, row, t, msg, fields, bank);
        if (r == SENTENCE_OUT_OF_RANGE) {
            refused = true;
            d.m_outOfRange = true;
            break;
        }
        if (r != SENTENCE_NO_MATCH)
            return r;
    }
    return refused ? DECODE_REJECTED : miss;
}
