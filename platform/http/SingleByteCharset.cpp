#include "platform/http/SingleByteCharset.h"

#include <QSysInfo>

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t replacement = 0xFFFD;
// Names are kept with their outcome up to this many; a server that sends ever new
// spellings of names has its tables built for each response instead.
constexpr size_t maxKeptNames = 256;

class Converter {
public:
    explicit Converter(const QByteArray &name)
        : cd_(iconv_open(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE",
                         name.constData())) {}
    ~Converter() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool ok() const { return cd_ != iconv_t(-1); }

    // The unit of one byte converted alone, with whatever the end of the text adds;
    // U+FFFD for a byte that iconv cannot decode. Null when the byte starts a longer
    // sequence or does not make exactly one unit.
    std::optional<char16_t> unitOf(unsigned char byte) {
        std::optional<std::u16string> units = convert(std::string(1, char(byte)));
        if (!units || units->size() != 1) {
            return std::nullopt;
        }
        return units->front();
    }

    // The bytes converted from the initial state as a whole, each byte that does not
    // decode as U+FFFD; null when iconv finds a sequence cut short.
    std::optional<std::u16string> convert(std::string bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::u16string units(4 * bytes.size() + 16, u'\0');
        char *in = bytes.data();
        size_t inLeft = bytes.size();
        char *out = reinterpret_cast<char *>(units.data());
        size_t outLeft = units.size() * sizeof(char16_t);
        while (inLeft > 0) {
            if (iconv(cd_, &in, &inLeft, &out, &outLeft) != size_t(-1)) {
                continue;
            }
            // Some converters report an invalid sequence having taken all the bytes.
            if (errno != EILSEQ || inLeft == 0 || outLeft < sizeof(char16_t)) {
                return std::nullopt;
            }
            *reinterpret_cast<char16_t *>(out) = replacement;
            out += sizeof(char16_t);
            outLeft -= sizeof(char16_t);
            ++in;
            --inLeft;
        }
        if (iconv(cd_, nullptr, nullptr, &out, &outLeft) == size_t(-1)) {
            return std::nullopt;
        }
        units.resize(size_t(reinterpret_cast<char16_t *>(out) - units.data()));
        return units;
    }

private:
    iconv_t cd_;
};

// Every byte next to bytes of every kind, forwards and backwards: a charset with state
// or with sequences would decode some of them differently from its table.
std::string mixedRun() {
    std::string run;
    for (int byte = 0; byte < 256; ++byte) {
        run += char(byte);
        run += char(255 - byte);
        run += char((byte * 37 + 11) & 0xFF);
    }
    return run;
}

std::shared_ptr<const SingleByteCharset> probe(const QByteArray &name) {
    Converter converter(name);
    if (!converter.ok()) {
        return nullptr;
    }
    std::array<char16_t, 256> units{};
    for (int byte = 0; byte < 256; ++byte) {
        const std::optional<char16_t> unit = converter.unitOf((unsigned char)byte);
        if (!unit) {
            return nullptr;
        }
        units[size_t(byte)] = *unit;
    }
    const std::string run = mixedRun();
    std::u16string expected;
    for (const char byte : run) {
        expected += units[(unsigned char)byte];
    }
    const std::optional<std::u16string> converted = converter.convert(run);
    if (!converted || *converted != expected) {
        return nullptr;
    }
    return std::make_shared<const SingleByteCharset>(units);
}

} // namespace

SingleByteCharset::SingleByteCharset(const std::array<char16_t, 256> &units)
    : units_(units), asciiKept_(true), allKept_(true) {
    for (size_t byte = 0; byte < units_.size(); ++byte) {
        const bool kept = units_[byte] == byte;
        allKept_ = allKept_ && kept;
        asciiKept_ = asciiKept_ && (kept || byte >= 0x80);
    }
}

std::shared_ptr<const SingleByteCharset> SingleByteCharset::forName(const QByteArray &name) {
    static std::mutex mutex;
    static std::map<QByteArray, std::shared_ptr<const SingleByteCharset>> kept;
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = kept.find(name); found != kept.end()) {
        return found->second;
    }
    std::shared_ptr<const SingleByteCharset> charset = probe(name);
    if (kept.size() < maxKeptNames) {
        kept.emplace(name, charset);
    }
    return charset;
}

std::shared_ptr<const SingleByteCharset> SingleByteCharset::latin1() {
    static const std::shared_ptr<const SingleByteCharset> identity = [] {
        std::array<char16_t, 256> units{};
        for (size_t byte = 0; byte < units.size(); ++byte) {
            units[byte] = char16_t(byte);
        }
        return std::make_shared<const SingleByteCharset>(units);
    }();
    return identity;
}

char16_t *SingleByteCharset::decode(const char *data, qsizetype size, char16_t *out) const {
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *const end = in + size;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        if (allKept_ || (asciiKept_ && _mm_movemask_epi8(bytes) == 0)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        } else {
            for (int i = 0; i < 16; ++i) {
                out[i] = units_[in[i]];
            }
        }
        in += 16;
        out += 16;
    }
#endif
    while (in < end) {
        *out++ = units_[*in++];
    }
    return out;
}
