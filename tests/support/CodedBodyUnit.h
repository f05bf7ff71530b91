#pragma once

#include <QByteArray>

// Bodies in the content codings a server may send (zlib, brotli and zstd do the work),
// for tests of the client's decoding.
namespace codedBody {

// The body in the coding named as in a Content-Encoding field: "gzip", "deflate" (the
// zlib format), "br", "zstd", "identity", or a list of them in the order applied
// ("br, gzip": br first, then gzip). Empty for a coding it does not know.
QByteArray encode(const QByteArray &coding, const QByteArray &plain);

// A small body that decodes to the given number of zero bytes (a whole number of MiB):
// the coded form of one MiB of zeros repeated, so that making it costs no more than
// its own size. For "gzip", "deflate" and "zstd"; the body has no end of stream, as
// a bomb's reader never reaches it. Empty for any other coding.
QByteArray zeroBomb(const QByteArray &coding, qint64 decodedBytes);

} // namespace codedBody
