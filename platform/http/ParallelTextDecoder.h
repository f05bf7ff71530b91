#pragma once

#include <QString>

#include <memory>

// Decodes a large UTF-8 or ISO-8859-1 text on helper threads while its bytes arrive,
// so that the thread that feeds it (the transfer) only copies bytes.
//
// The bytes are gathered into chunks that are cut where Qt's decoder without state is
// in its initial state (see Utf8Boundary), so that the chunks decode to exactly the
// text of the whole, U+FFFD for invalid bytes included. A helper decodes a chunk into
// a buffer of its own, which stays in its cache; only then is the chunk's text length
// known, so the helpers take their places in the text in the order of the chunks (a
// short wait for the chunk before) and copy their text there side by side.
class ParallelTextDecoder {
public:
    enum class Charset { Utf8, Latin1 };

    // How large bodies are decoded on helpers. Tests make the chunks small to put cuts
    // everywhere; the program keeps the defaults.
    struct Tuning {
        qint64 fromBytes = qint64(8) * 1024 * 1024; // bodies announced at least this large
        qsizetype chunkBytes = 512 * 1024;          // at least 4
        int helpers = 0;                            // 0: as many as the machine's cores suit
    };

    // The number of helpers that the cores of this machine suit: none below four cores.
    static int helpersForThisMachine();

    // reserveUnits: the characters to reserve at first (the text grows when it needs to).
    ParallelTextDecoder(Charset charset, qsizetype reserveUnits, const Tuning &tuning);
    // Ends the helpers; a text not finished is dropped.
    ~ParallelTextDecoder();

    ParallelTextDecoder(const ParallelTextDecoder &) = delete;
    ParallelTextDecoder &operator=(const ParallelTextDecoder &) = delete;

    // The next bytes. May throw std::bad_alloc.
    void feed(const char *data, qsizetype size);
    // The whole text; an incomplete sequence at the end becomes U+FFFD. Call once.
    QString finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
