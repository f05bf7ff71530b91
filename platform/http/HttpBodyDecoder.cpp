#include "platform/http/HttpBodyDecoder.h"

#include "platform/http/SingleByteCharset.h"
#include "platform/http/Utf8Boundary.h"

#include <QStringDecoder>
#include <QSysInfo>

#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// A Content-Length is trusted as far as the longest text allowed when the text is
// reserved: a reservation is address space only, its pages are mapped as the text is
// written, so what a server announces and never sends costs no memory, and a text of
// announced length never moves while it grows.
constexpr qsizetype maxReserveUnits = HttpBodyDecoder::maxTextUnits;
// Large texts ask for pages of this size: a first write into a fresh page costs more
// than the decoding of it, and one large page takes the place of 512 small ones.
constexpr uintptr_t hugePageBytes = 2 * 1024 * 1024;
// A text this large (in bytes) has its pages mapped ahead by a helper thread, at most
// prefaultLead bytes ahead of the text written so far, so that the memory held follows
// the text.
constexpr size_t prefaultFrom = 16 * 1024 * 1024;
constexpr size_t prefaultLead = 32 * 1024 * 1024;
constexpr uintptr_t prefaultStep = 2 * 1024 * 1024;
constexpr size_t iconvWindow = 4 * 1024;
// The first reservation when the size of the body is not known.
constexpr qsizetype unknownSizeUnits = 16 * 1024;

QByteArray lowerAscii(QByteArray text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// Only names of the form of a charset token reach iconv_open.
bool plausibleCharsetName(const QByteArray &name) {
    if (name.isEmpty() || name.size() > 64) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.' || c == ':' || c == '+';
    });
}

bool isUtf8Name(const QByteArray &name) {
    return name == "utf-8" || name == "utf8";
}

bool isLatin1Name(const QByteArray &name) {
    return name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" ||
           name == "latin1" || name == "latin-1" || name == "l1";
}

// The width in bytes of the code unit of a charset: what one undecodable unit skips.
int unitWidth(const QByteArray &name) {
    if (name.startsWith("utf-16") || name.startsWith("utf16") || name.startsWith("ucs-2") ||
        name.startsWith("ucs2")) {
        return 2;
    }
    if (name.startsWith("utf-32") || name.startsWith("utf32") || name.startsWith("ucs-4") ||
        name.startsWith("ucs4")) {
        return 4;
    }
    return 1;
}

} // namespace

struct HttpBodyDecoder::Impl {
    enum class Kind { Sniffing, Utf8, SingleByte, Iconv };

    Kind kind = Kind::Sniffing;
    QByteArray charset; // declared, lower case
    qint64 expectedBytes = -1;
    QByteArray head; // while sniffing: the first bytes, fewer than three
    ParallelTextDecoder::Tuning tuning;
    // A large body of known size in UTF-8 or a single-byte charset: decoded on helpers,
    // into their own text.
    std::unique_ptr<ParallelTextDecoder> parallel;

    QString out; // the text so far, in out[0, used); the rest is reserved
    qsizetype used = 0;

    // Qt's UTF-8 decoder, used without state: its own keeping of a sequence between
    // pieces loses text after invalid bytes (Qt 6.4), so the pieces are cut where a
    // decoder without state would be in its initial state anyway (see Utf8Boundary).
    QStringDecoder utf8{QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    QByteArray pending; // UTF-8: an incomplete sequence at the end of the last piece
    std::shared_ptr<const SingleByteCharset> singleByte;
    iconv_t cd = iconv_t(-1);
    int width = 1;
    QByteArray carry; // iconv: an incomplete sequence at the end of the last piece

    std::thread prefaulter;
    std::atomic<bool> stopPrefaulting{false};
    std::atomic<bool> prefaultDone{false};
    size_t prefaulted = 0; // out's bytes from its start that are mapped or being mapped

    ~Impl() {
        endPrefault();
        if (cd != iconv_t(-1)) {
            iconv_close(cd);
        }
    }

    // A large text is reserved untouched; a helper thread has the kernel map its pages
    // ahead of the decoder, so that the decoding thread does not stop at every page.
    // Called as the text is written: it maps the next stretch when the last is done.
    void prefaultAhead() {
#ifdef MADV_POPULATE_WRITE
        const size_t capacity = size_t(out.size()) * sizeof(QChar);
        const size_t written = size_t(used) * sizeof(QChar);
        if (capacity < prefaultFrom ||
            prefaulted >= std::min(capacity, written + prefaultLead / 2)) {
            return;
        }
        if (prefaulter.joinable()) {
            if (!prefaultDone.load(std::memory_order_acquire)) {
                return;
            }
            prefaulter.join();
        }
        const size_t stretchEnd = std::min(capacity, written + prefaultLead);
        startPrefaulter(std::max(prefaulted, written), stretchEnd);
        prefaulted = stretchEnd;
#endif
    }

#ifdef MADV_POPULATE_WRITE
    // Maps the pages within out's bytes [from, to) on a helper thread.
    void startPrefaulter(size_t from, size_t to) {
        const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<uintptr_t>(out.data());
        const auto begin = (start + from + page - 1) & ~(page - 1);
        const auto end = (start + to) & ~(page - 1);
        if (begin >= end) {
            return;
        }
        prefaultDone.store(false, std::memory_order_relaxed);
        prefaulter = std::thread([this, begin, end] {
            for (uintptr_t at = begin; at < end && !stopPrefaulting.load(std::memory_order_relaxed);
                 at += prefaultStep) {
                // Fails harmlessly (EINVAL) on kernels before 5.14: then the decoder
                // maps the pages itself as it writes.
                if (madvise(reinterpret_cast<void *>(at),
                            std::min<uintptr_t>(prefaultStep, end - at),
                            MADV_POPULATE_WRITE) != 0) {
                    break;
                }
            }
            prefaultDone.store(true, std::memory_order_release);
        });
    }
#endif

    void endPrefault() {
        if (prefaulter.joinable()) {
            stopPrefaulting.store(true, std::memory_order_relaxed);
            prefaulter.join();
            stopPrefaulting.store(false, std::memory_order_relaxed);
        }
    }

    // Grows the text geometrically, so that it follows the bytes that arrive; it is
    // reserved exactly, and doubling stops at the longest text allowed, so that no
    // growth reserves much more than the text can hold.
    void ensure(qsizetype units) {
        if (out.size() - used < units) {
            endPrefault(); // the text moves
            prefaulted = size_t(used) * sizeof(QChar);
            const qsizetype doubled = std::min(out.size() * 2, HttpBodyDecoder::maxTextUnits);
            const qsizetype size = std::max({doubled, used + units, unknownSizeUnits});
            out.reserve(size);
            out.resize(size);
        }
    }

    void checkLength() const {
        if (used > HttpBodyDecoder::maxTextUnits) {
            throw TextTooLong();
        }
    }

    void replacement() {
        ensure(1);
        out.data()[used++] = QChar(QChar::ReplacementCharacter);
    }

    // Chooses the decoder by a byte order mark at data or else by the declared charset,
    // and skips the mark.
    void choose(const char *&data, qsizetype &size) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(data);
        QByteArray name = charset;
        qsizetype mark = 0;
        if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            name = "utf-8";
            mark = 3;
        } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            name = "utf-16le";
            mark = 2;
        } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
            name = "utf-16be";
            mark = 2;
        } else if (name == "utf-16" || name == "utf16") {
            name = "utf-16le"; // without a mark, "utf-16" means little-endian on the web
        }
        data += mark;
        size -= mark;

        kind = Kind::Utf8;
        if (isLatin1Name(name)) {
            kind = Kind::SingleByte;
            singleByte = SingleByteCharset::latin1();
        } else if (!name.isEmpty() && !isUtf8Name(name) && plausibleCharsetName(name)) {
            openCharset(name);
        }

        if (expectedBytes >= 0) {
            const qint64 units = (expectedBytes - mark) / (kind == Kind::Iconv ? width : 1) + 16;
            setUpText(qsizetype(std::clamp<qint64>(units, 16, maxReserveUnits)));
        }
    }

    // A single-byte charset by its table, any other by iconv; one that iconv does not
    // know stays UTF-8.
    void openCharset(const QByteArray &name) {
        singleByte = SingleByteCharset::forName(name);
        if (singleByte) {
            kind = Kind::SingleByte;
            return;
        }
        const char *target =
            QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
        cd = iconv_open(target, name.constData());
        if (cd != iconv_t(-1)) {
            kind = Kind::Iconv;
            width = unitWidth(name);
        }
    }

    // Where the text goes once the size is known: a large body in UTF-8 or a single-byte
    // charset is decoded by helpers, where there are cores for them; the rest here,
    // into a text reserved ahead.
    void setUpText(qsizetype units) {
        if (kind != Kind::Iconv && expectedBytes >= tuning.fromBytes && tuning.helperCount() > 0) {
            try {
                parallel = std::make_unique<ParallelTextDecoder>(singleByte, units, tuning);
                return;
            } catch (const std::system_error &) {
                // No threads to be had: the text is decoded here.
            }
        }
        out.resize(units);
        askForHugePages();
        prefaultAhead();
    }

    // Where the kernel offers large pages on request, the reserved text takes them; the
    // prefaulter then maps them ahead of the decoder a stretch at a time, as before.
    void askForHugePages() {
#ifdef MADV_HUGEPAGE
        const auto start = reinterpret_cast<uintptr_t>(out.data());
        const auto begin = (start + hugePageBytes - 1) & ~(hugePageBytes - 1);
        const auto end = (start + size_t(out.size()) * sizeof(QChar)) & ~(hugePageBytes - 1);
        if (end > begin) {
            // Fails harmlessly where large pages are off: small pages are used then.
            madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
        }
#endif
    }

    void decodePiece(const char *data, qsizetype size) {
        if (parallel) {
            parallel->feed(data, size);
            return;
        }
        decodeHere(data, size);
        checkLength();
        prefaultAhead();
    }

    void decodeHere(const char *data, qsizetype size) {
        switch (kind) {
        case Kind::Utf8:
            decodeUtf8(data, size);
            break;
        case Kind::SingleByte: {
            ensure(size);
            auto *text = reinterpret_cast<char16_t *>(out.data());
            used = singleByte->decode(data, size, text + used) - text;
            break;
        }
        case Kind::Iconv:
            if (!carry.isEmpty()) {
                QByteArray joined = carry + QByteArray(data, size);
                carry.clear();
                convert(joined.constData(), joined.size(), false);
            } else {
                convert(data, size, false);
            }
            break;
        case Kind::Sniffing:
            break;
        }
    }

    void utf8Stateless(const char *data, qsizetype size) {
        ensure(size);
        QChar *end = utf8.appendToBuffer(out.data() + used, QByteArrayView(data, size));
        used = end - out.constData();
    }

    // Qt's decoder without state turns every byte of an invalid or incomplete sequence
    // into U+FFFD and goes on at the next byte, so the text is the same when the bytes
    // are cut before any byte that is no continuation byte (such a byte never lies
    // inside a valid sequence). A piece is decoded up to its end unless it ends in the
    // first bytes of a sequence that the next piece may complete: those wait.
    void decodeUtf8(const char *data, qsizetype size) {
        if (!pending.isEmpty()) {
            qsizetype taken = 0;
            while (taken < size && taken < 3 && Utf8Boundary::isContinuation(data[taken])) {
                ++taken;
            }
            QByteArray joined = std::exchange(pending, QByteArray()) + QByteArray(data, taken);
            data += taken;
            size -= taken;
            if (size == 0) {
                decodeUtf8Tail(joined.constData(), joined.size());
                return;
            }
            // data now starts with a byte that is no continuation byte, or lies beyond
            // the longest sequence that could have begun in joined.
            utf8Stateless(joined.constData(), joined.size());
        }
        decodeUtf8Tail(data, size);
    }

    void decodeUtf8Tail(const char *data, qsizetype size) {
        const qsizetype keep = Utf8Boundary::incompleteTail(data, size);
        utf8Stateless(data, size - keep);
        pending = QByteArray(data + size - keep, keep);
    }

    // iconv from data into the text. An invalid sequence, or an incomplete one at the
    // end of the body, becomes U+FFFD for one code unit; an incomplete one at the end
    // of a piece waits in carry for the next piece.
    void convert(const char *data, qsizetype size, bool final) {
        char *in = const_cast<char *>(data);
        size_t inLeft = size_t(size);
        ensure(size / width + 16);
        while (inLeft > 0) {
            // iconv sees a window of the input at a time, so that a run of invalid
            // bytes (one call each) costs no more per call than the window, also under
            // sanitizers that check the whole input range of every call.
            size_t window = std::min(inLeft, iconvWindow);
            const size_t windowSize = window;
            char *outPtr = reinterpret_cast<char *>(out.data() + used);
            size_t outLeft = size_t(out.size() - used) * 2;
            const size_t result = iconv(cd, &in, &window, &outPtr, &outLeft);
            const int error = errno;
            used = reinterpret_cast<QChar *>(outPtr) - out.constData();
            const size_t consumed = windowSize - window;
            inLeft -= consumed;
            if (result != size_t(-1)) {
                continue;
            }
            if (error == E2BIG) {
                ensure(qsizetype(inLeft / size_t(width)) + 16);
                continue;
            }
            if (error == EINVAL && window < inLeft && consumed > 0) {
                continue; // the sequence goes on past the window: the next one has it whole
            }
            if (error == EINVAL && window == inLeft && !final) {
                carry = QByteArray(in, qsizetype(inLeft));
                return;
            }
            // EILSEQ, EINVAL at the end, or anything unexpected.
            replacement();
            const size_t skip = std::min<size_t>(size_t(width), inLeft);
            in += skip;
            inLeft -= skip;
        }
        if (final) {
            // The shift state's closing output, if any.
            for (;;) {
                ensure(16);
                char *outPtr = reinterpret_cast<char *>(out.data() + used);
                size_t outLeft = size_t(out.size() - used) * 2;
                const size_t result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
                const int error = errno;
                used = reinterpret_cast<QChar *>(outPtr) - out.constData();
                if (result != size_t(-1) || error != E2BIG) {
                    break;
                }
                ensure(out.size() - used + 16);
            }
        }
    }

    // The end of a text decoded on this thread: what still waits is decoded as final.
    QString finishHere() {
        switch (kind) {
        case Kind::Utf8: {
            const QByteArray rest = std::exchange(pending, QByteArray());
            utf8Stateless(rest.constData(), rest.size());
            break;
        }
        case Kind::Iconv: {
            const QByteArray rest = std::exchange(carry, QByteArray());
            convert(rest.constData(), rest.size(), true);
            break;
        }
        case Kind::SingleByte:
        case Kind::Sniffing:
            break;
        }
        endPrefault();
        QString text = std::move(out);
        text.truncate(used);
        return text;
    }
};

HttpBodyDecoder::HttpBodyDecoder(const QByteArray &contentType, qint64 expectedBytes,
                                 const ParallelTextDecoder::Tuning &parallel)
    : d(std::make_unique<Impl>()) {
    d->charset = lowerAscii(charsetOf(contentType));
    d->expectedBytes = expectedBytes;
    d->tuning = parallel;
}

HttpBodyDecoder::~HttpBodyDecoder() = default;

bool HttpBodyDecoder::decodesOnHelpers() const {
    return d->parallel != nullptr;
}

void HttpBodyDecoder::feed(const char *data, qsizetype size) {
    if (size <= 0) {
        return;
    }
    if (d->kind == Impl::Kind::Sniffing) {
        if (d->head.isEmpty() && size >= 3) {
            d->choose(data, size);
            d->decodePiece(data, size);
            return;
        }
        d->head.append(data, size);
        if (d->head.size() < 3) {
            return;
        }
        const QByteArray head = std::exchange(d->head, QByteArray());
        const char *headData = head.constData();
        qsizetype headSize = head.size();
        d->choose(headData, headSize);
        d->decodePiece(headData, headSize);
        return;
    }
    d->decodePiece(data, size);
}

QString HttpBodyDecoder::finish() {
    if (d->kind == Impl::Kind::Sniffing) {
        const QByteArray head = std::exchange(d->head, QByteArray());
        const char *headData = head.constData();
        qsizetype headSize = head.size();
        d->choose(headData, headSize);
        d->decodePiece(headData, headSize);
    }
    QString text = d->parallel ? d->parallel->finish() : d->finishHere();
    if (text.size() > maxTextUnits) {
        throw TextTooLong();
    }
    // Give back a reservation that a lying Content-Length left largely unused.
    if (text.capacity() > 2 * text.size() + 1024 * 1024) {
        text.squeeze();
    }
    return text;
}

QString HttpBodyDecoder::decode(const QByteArray &body, const QByteArray &contentType) {
    HttpBodyDecoder decoder(contentType, body.size());
    decoder.feed(body.constData(), body.size());
    return decoder.finish();
}

QString HttpBodyDecoder::textTooLongText() {
    return QStringLiteral("The response's text is longer than %1 Mi characters.")
        .arg(maxTextUnits / (1024 * 1024));
}

QByteArray HttpBodyDecoder::charsetOf(const QByteArray &contentType) {
    qsizetype at = contentType.indexOf(';');
    while (at >= 0 && at < contentType.size()) {
        ++at; // past ';'
        qsizetype nameEnd = at;
        while (nameEnd < contentType.size() && contentType[nameEnd] != '=' &&
               contentType[nameEnd] != ';') {
            ++nameEnd;
        }
        const QByteArray name = lowerAscii(contentType.mid(at, nameEnd - at).trimmed());
        if (nameEnd >= contentType.size() || contentType[nameEnd] == ';') {
            at = nameEnd;
            continue; // a parameter without a value
        }
        qsizetype valueAt = nameEnd + 1;
        while (valueAt < contentType.size() &&
               (contentType[valueAt] == ' ' || contentType[valueAt] == '\t')) {
            ++valueAt;
        }
        QByteArray value;
        qsizetype next;
        if (valueAt < contentType.size() && contentType[valueAt] == '"') {
            next = valueAt + 1;
            while (next < contentType.size() && contentType[next] != '"') {
                if (contentType[next] == '\\' && next + 1 < contentType.size()) {
                    ++next;
                }
                value.append(contentType[next]);
                ++next;
            }
            next = contentType.indexOf(';', next);
        } else {
            next = contentType.indexOf(';', valueAt);
            value = contentType.mid(valueAt, next < 0 ? -1 : next - valueAt).trimmed();
        }
        if (name == "charset") {
            if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\'')) {
                value = value.mid(1, value.size() - 2);
            }
            return value.trimmed();
        }
        at = next;
    }
    return {};
}
