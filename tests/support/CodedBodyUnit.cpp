#include "tests/support/CodedBodyUnit.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <QList>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// zlib's window bits for each of its formats.
constexpr int gzipFormat = 15 + 16;
constexpr int zlibFormat = 15;
constexpr int rawDeflate = -15;

// Deflates the input in the format of windowBits, ending with flush (Z_FINISH ends the
// stream; Z_FULL_FLUSH leaves it open at a byte boundary, with no history kept).
QByteArray deflated(const QByteArray &plain, int windowBits, int flush) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return {};
    }
    QByteArray coded(qsizetype(deflateBound(&stream, uLong(plain.size())) + 64), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(coded.data());
    stream.avail_out = uInt(coded.size());
    const int result = deflate(&stream, flush);
    const bool ok = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK;
    coded.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return ok ? coded : QByteArray();
}

QByteArray brotli(const QByteArray &plain) {
    size_t size = BrotliEncoderMaxCompressedSize(size_t(plain.size()));
    QByteArray coded(qsizetype(size), '\0');
    const bool ok = BrotliEncoderCompress(
                        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        size_t(plain.size()), reinterpret_cast<const uint8_t *>(plain.constData()),
                        &size, reinterpret_cast<uint8_t *>(coded.data())) == BROTLI_TRUE;
    coded.truncate(qsizetype(size));
    return ok ? coded : QByteArray();
}

QByteArray zstd(const QByteArray &plain) {
    QByteArray coded(qsizetype(ZSTD_compressBound(size_t(plain.size()))), '\0');
    const size_t size = ZSTD_compress(coded.data(), size_t(coded.size()), plain.constData(),
                                      size_t(plain.size()), ZSTD_CLEVEL_DEFAULT);
    if (ZSTD_isError(size) != 0) {
        return {};
    }
    coded.truncate(qsizetype(size));
    return coded;
}

QByteArray encodeOne(const QByteArray &coding, const QByteArray &plain) {
    if (coding == "gzip") {
        return deflated(plain, gzipFormat, Z_FINISH);
    }
    if (coding == "deflate") {
        return deflated(plain, zlibFormat, Z_FINISH);
    }
    if (coding == "br") {
        return brotli(plain);
    }
    if (coding == "zstd") {
        return zstd(plain);
    }
    return coding == "identity" ? plain : QByteArray();
}

} // namespace

namespace codedBody {

QByteArray encode(const QByteArray &coding, const QByteArray &plain) {
    QByteArray body = plain;
    for (const QByteArray &name : coding.split(',')) {
        body = encodeOne(name.trimmed(), body);
        if (body.isEmpty() && !plain.isEmpty()) {
            return {};
        }
    }
    return body;
}

QByteArray zeroBomb(const QByteArray &coding, qint64 decodedBytes) {
    const QByteArray zeros(MiB, '\0');
    QByteArray head;
    QByteArray piece;
    if (coding == "zstd") {
        // Frames one after another decode to their contents one after another.
        piece = zstd(zeros);
    } else if (coding == "gzip" || coding == "deflate") {
        // After a full flush nothing refers back, so every MiB codes alike; the head is
        // what the format puts before the deflate stream.
        const QByteArray opened =
            deflated(zeros, coding == "gzip" ? gzipFormat : zlibFormat, Z_FULL_FLUSH);
        piece = deflated(zeros, rawDeflate, Z_FULL_FLUSH);
        head = opened.left(opened.size() - piece.size());
        if (!opened.endsWith(piece)) {
            return {};
        }
    }
    if (piece.isEmpty()) {
        return {};
    }
    return head + piece.repeated(qsizetype(decodedBytes / MiB));
}

} // namespace codedBody
