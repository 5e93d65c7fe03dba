// The row type of the decoder families' sentence tables and the walk that tries a decoder's rows in order.
#pragma once

#include "comms/decoders/Decode.h"

#include <climits>
#include <string>

// A reader's answer when the message is not its sentence: the decoder tries its next row.
constexpr int SENTENCE_NO_MATCH = INT_MIN;

// What a row reads: any line of an instrument's own form, or a "$"/"!" sentence, which a damaged
// checksum keeps from its reader.
enum SentenceForm { FORM_LINE, FORM_NMEA };

// One sentence one decoder of a family reads: which decoder (the family's kind), the reader, the
// part of the decoder's set the sentence fills, flags the reader acts on, and the sentence's form.
template <class D> struct TSentence {
    int kind;
    int (*read)(D& d, const TSentence& row, double t, std::string& msg, int bank);
    int part;
    unsigned flags;
    SentenceForm form = FORM_LINE;
};

// Tries the rows of the decoder's kind in table order; the first reader that takes the message
// gives the result, else miss. A sentence whose checksum is there and wrong reaches no sentence
// reader: a value read from it could be any value, so it is rejected unless a line reader takes it.
template <class D, class Table> int ReadSentences(D& d, const Table& table, double t, std::string& msg, int bank,
                                                  int miss)
{
    const bool damaged = !CommsText::ChecksumHolds(msg);
    for (const auto& row : table) {
        if (row.kind != d.m_kind || (damaged && row.form == FORM_NMEA)) continue;
        const int r = row.read(d, row, t, msg, bank);
        if (r != SENTENCE_NO_MATCH) return r;
    }
    return damaged ? DECODE_REJECTED : miss;
}
