#pragma once

#include "platform/http/SingleByteCharset.h"

#include <QString>

#include <memory>
#include <optional>

// Decodes a large UTF-8 text, or one in a single-byte charset, on helper threads while
// its bytes arrive, so that the thread that feeds it (the transfer) only copies bytes.
//
// The bytes are gathered into chunks that are cut where Qt's UTF-8 decoder without
// state is in its initial state (see Utf8Boundary; a single-byte charset may be cut
// anywhere), so that the chunks decode to exactly the text of the whole, U+FFFD for
// invalid bytes included. A helper decodes a chunk into
// a buffer of its own, which stays in its cache; only then is the chunk's text length
// known, so the helpers take their places in the text in the order of the chunks (a
// short wait for the chunk before) and copy their text there side by side.
class ParallelTextDecoder {
public:
    // How large bodies are decoded on helpers. Tests make the chunks small to put cuts
    // everywhere; the program keeps the defaults.
    struct Tuning {
        qint64 fromBytes = qint64(8) * 1024 * 1024; // bodies announced at least this large
        qsizetype chunkBytes = 512 * 1024;          // at least 4
        // None: as many as the machine's cores suit (helpersForThisMachine()); 0: the
        // text is decoded on the feeding thread, without this class.
        std::optional<int> helpers;

        int helperCount() const;
    };

    // The number of helpers that the cores of this machine suit: none below four cores.
    static int helpersForThisMachine();

    // singleByte: the charset's table, or null for UTF-8. reserveUnits: the characters to
    // reserve at first (the text grows when it needs to). tuning.helpers at least 1.
    ParallelTextDecoder(std::shared_ptr<const SingleByteCharset> singleByte, qsizetype reserveUnits,
                        const Tuning &tuning);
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
