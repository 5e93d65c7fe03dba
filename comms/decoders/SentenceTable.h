// The row type of the decoder families' sentence tables and the walk that tries a decoder's rows in order.
#pragma once

#include <climits>
#include <string>

// A reader's answer when the message is not its sentence: the decoder tries its next row.
constexpr int SENTENCE_NO_MATCH = INT_MIN;

// One sentence one decoder of a family reads: which decoder (the family's kind), the reader, the
// part of the decoder's set the sentence fills, and flags the reader acts on.
template <class D> struct TSentence {
    int kind;
    int (*read)(D& d, const TSentence& row, double t, std::string& msg, int bank);
    int part;
    unsigned flags;
};

// Tries the rows of the decoder's kind in table order; the first reader that takes the message
// gives the result, else miss.
template <class D, class Table> int ReadSentences(D& d, const Table& table, double t, std::string& msg, int bank,
                                                  int miss)
{
    for (const auto& row : table) {
        if (row.kind != d.m_kind) continue;
        const int r = row.read(d, row, t, msg, bank);
        if (r != SENTENCE_NO_MATCH) return r;
    }
    return miss;
}
