#include "platform/memo/MemoSource.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Sources of delivered bodies by their string data, so that the views a body is
// delivered into share one scan. Touched on the UI thread only, like the views.
std::unordered_map<const QChar *, std::weak_ptr<MemoSource>> &sharedSources() {
    static std::unordered_map<const QChar *, std::weak_ptr<MemoSource>> sources;
    return sources;
}

constexpr qsizetype bitsPerWord = 64;

bool isOutsidePrintableAscii(char16_t c) {
    return static_cast<char16_t>(c - 0x20) > 0x5E;
}

} // namespace

std::shared_ptr<MemoSource> MemoSource::shared(const QString &text) {
    if (text.isEmpty())
        return std::make_shared<MemoSource>(text);
    auto &sources = sharedSources();
    auto found = sources.find(text.constData());
    if (found != sources.end()) {
        if (auto source = found->second.lock(); source && source->length() == text.size())
            return source;
    }
    auto source = std::make_shared<MemoSource>(text);
    sources[text.constData()] = source;
    return source;
}

std::shared_ptr<MemoSource> MemoSource::appendable() {
    return std::make_shared<MemoSource>(QString());
}

MemoSource::MemoSource(const QString &text) : text_(text) {}

MemoSource::~MemoSource() {
    auto &sources = sharedSources();
    auto found = sources.find(text_.constData());
    if (found != sources.end() && found->second.expired())
        sources.erase(found);
}

QStringView MemoSource::view(qsizetype from, qsizetype length) const {
    return QStringView(text_).mid(from, length);
}

void MemoSource::append(QStringView text) {
    text_.append(text);
    scanUntil(text_.size());
}

void MemoSource::scanUntil(qsizetype position) {
    const qsizetype end = std::min(position, text_.size());
    while (scanned_ < end) {
        const qsizetype runStart = scanned_ - scanned_ % runLength;
        scanRun(runStart);
        scanned_ = std::min(runStart + runLength, text_.size());
    }
}

// One run of the scan. The first loop has no branches, so the compiler can do it
// many characters at a time; only runs that hold something other than printable
// ASCII (line feeds included) are looked at character by character.
void MemoSource::scanRun(qsizetype runStart) {
    const qsizetype runEnd = std::min(runStart + runLength, text_.size());
    const char16_t *chars = reinterpret_cast<const char16_t *>(text_.constData());
    bool unusual = false;
    bool blank = false;
    for (qsizetype i = runStart; i < runEnd; ++i) {
        unusual |= isOutsidePrintableAscii(chars[i]);
        blank |= chars[i] == u' ';
    }
    bool complex = false;
    if (unusual) {
        for (qsizetype i = runStart; i < runEnd; ++i) {
            const char16_t c = chars[i];
            if (c == u'\n') {
                if (i >= scanned_)
                    lineFeeds_.push_back(i);
            } else if (c != u'\r' && isOutsidePrintableAscii(c)) {
                complex = true;
            }
        }
    }
    const qsizetype run = runStart / runLength;
    markRun(complexRuns_, run, complex);
    markRun(blankRuns_, run, blank);
}

void MemoSource::markRun(std::vector<std::uint64_t> &bits, qsizetype run, bool on) {
    const auto word = static_cast<std::size_t>(run / bitsPerWord);
    if (bits.size() <= word)
        bits.resize(word + 1, 0);
    if (on)
        bits[word] |= std::uint64_t{1} << (run % bitsPerWord);
}

bool MemoSource::bitOf(const std::vector<std::uint64_t> &bits, qsizetype run) {
    const auto word = static_cast<std::size_t>(run / bitsPerWord);
    return word < bits.size() && (bits[word] >> (run % bitsPerWord) & 1) != 0;
}

bool MemoSource::anyBitIn(const std::vector<std::uint64_t> &bits, qsizetype fromRun,
                          qsizetype toRun) const {
    for (qsizetype run = fromRun; run <= toRun; ++run) {
        if (run % bitsPerWord == 0 && run + bitsPerWord - 1 <= toRun) {
            const auto word = static_cast<std::size_t>(run / bitsPerWord);
            if (word < bits.size() && bits[word] != 0)
                return true;
            run += bitsPerWord - 1;
        } else if (bitOf(bits, run)) {
            return true;
        }
    }
    return false;
}

qsizetype MemoSource::lineFeedsBefore(qsizetype position) const {
    return std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), position) - lineFeeds_.begin();
}

qsizetype MemoSource::lineFeedsIn(qsizetype from, qsizetype to) const {
    return lineFeedsBefore(to) - lineFeedsBefore(from);
}

bool MemoSource::isPlain(qsizetype from, qsizetype to) const {
    if (from >= to)
        return true;
    return !anyBitIn(complexRuns_, from / runLength, (to - 1) / runLength);
}

qsizetype MemoSource::lastBlankIn(qsizetype from, qsizetype to) const {
    if (from >= to)
        return -1;
    for (qsizetype run = (to - 1) / runLength; run >= from / runLength; --run) {
        if (!bitOf(blankRuns_, run))
            continue;
        const qsizetype low = std::max(from, run * runLength);
        for (qsizetype i = std::min(to, (run + 1) * runLength) - 1; i >= low; --i) {
            if (text_.at(i) == u' ')
                return i;
        }
    }
    return -1;
}
