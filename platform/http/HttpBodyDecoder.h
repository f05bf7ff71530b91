#pragma once

#include "platform/http/ParallelTextDecoder.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

// Decodes the body of an HTTP response to text while it arrives, piece by piece, by the
// character set that its Content-Type declares (the charset parameter, any letter case,
// quoted or not):
// - a byte order mark at the start (UTF-8, UTF-16LE, UTF-16BE) wins, as in browsers,
//   and is not part of the text;
// - no charset, or one that iconv does not know: UTF-8;
// - UTF-8 is decoded by Qt, a charset of one byte per character by its table
//   (SingleByteCharset), every other charset by iconv;
// - bytes that do not decode become U+FFFD; the valid text around them stays.
// The text goes straight into one QString, reserved from the expected size (address
// space only, in large pages where the kernel offers them) and grown geometrically past
// it; its pages are mapped as the text is written, so that the memory it holds follows
// what has arrived, not what was announced. A large body of known size in UTF-8
// or a single-byte charset is decoded on helper threads while it arrives
// (ParallelTextDecoder), to the same text. No text grows past maxTextUnits.
class HttpBodyDecoder {
public:
    // The longest text, in UTF-16 units: that of the largest body the client accepts in
    // UTF-8 or ASCII. Some charsets make several units of one byte; their text ends here.
    static constexpr qsizetype maxTextUnits = qsizetype(256) * 1024 * 1024;
    // Thrown by feed() and finish() when the text grows past maxTextUnits.
    class TextTooLong : public std::exception {};
    // "The response's text is longer than 256 Mi characters."
    static QString textTooLongText();

    // expectedBytes: the body's size if known (Content-Length), else -1.
    explicit HttpBodyDecoder(const QByteArray &contentType, qint64 expectedBytes = -1,
                             const ParallelTextDecoder::Tuning &parallel = {});
    ~HttpBodyDecoder();

    HttpBodyDecoder(const HttpBodyDecoder &) = delete;
    HttpBodyDecoder &operator=(const HttpBodyDecoder &) = delete;

    // The next bytes of the body. May throw std::bad_alloc or TextTooLong.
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
