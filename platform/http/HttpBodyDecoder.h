#pragma once

#include "platform/http/ParallelTextDecoder.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Decodes the body of an HTTP response to text while it arrives, piece by piece, by the
// character set that its Content-Type declares (the charset parameter, any letter case,
// quoted or not):
// - a byte order mark at the start (UTF-8, UTF-16LE, UTF-16BE) wins, as in browsers,
//   and is not part of the text;
// - no charset, or one that iconv does not know: UTF-8;
// - UTF-8 and ISO-8859-1 are decoded by Qt, every other charset by iconv;
// - bytes that do not decode become U+FFFD; the valid text around them stays.
// The text goes straight into one QString, reserved from the expected size as far as a
// fixed cap and grown geometrically as the bytes arrive, so that the memory it holds
// follows what has arrived, not what was announced. A large UTF-8 or ISO-8859-1 body of
// known size is decoded on helper threads while it arrives (ParallelTextDecoder), to
// the same text.
class HttpBodyDecoder {
public:
    // expectedBytes: the body's size if known (Content-Length), else -1.
    explicit HttpBodyDecoder(const QByteArray &contentType, qint64 expectedBytes = -1,
                             const ParallelTextDecoder::Tuning &parallel = {});
    ~HttpBodyDecoder();

    HttpBodyDecoder(const HttpBodyDecoder &) = delete;
    HttpBodyDecoder &operator=(const HttpBodyDecoder &) = delete;

    // The next bytes of the body. May throw std::bad_alloc.
    void feed(const char *data, qsizetype size);
    // The whole text; what is still incomplete at the end becomes U+FFFD. Call once.
    QString finish();

    // Whether the text is decoded on helper threads; decided once the first three bytes
    // (a byte order mark's room) have come, or at finish().
    bool decodesOnHelpers() const;

    // The whole body at once.
    static QString decode(const QByteArray &body, const QByteArray &contentType);
    // The charset parameter of a Content-Type value, unquoted; empty if none.
    static QByteArray charsetOf(const QByteArray &contentType);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
