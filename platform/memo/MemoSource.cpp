/*
 * Indexes a text buffer in runs of 64 characters. Each run gets a 64-bit mask of its line feeds
 * and one bit in each of two bit vectors, saying whether it holds a blank or a character outside
 * printable ASCII. scanUntil drives scanRun over whole runs from where the scan stopped, and
 * setLineFeeds keeps a running total plus a snapshot of it at the start of every group of eight
 * runs. The line-feed queries combine a group snapshot with per-run counts, so they are exact only
 * below scanned(). A static map from string data to weak pointers lets shared() hand out one
 * source per delivered string.
 */
#include "platform/memo/MemoSource.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sources of delivered bodies by their string data, so that the views a body is
// delivered into share one scan. Touched on the UI thread only, like the views.
std::unordered_map<const QChar *, std::weak_ptr<MemoSource>> &sharedSources() {
    // Weak pointers, so an entry never keeps a source alive; the destructor removes expired
    // entries.
    static std::unordered_map<const QChar *, std::weak_ptr<MemoSource>> sources;
    return sources;
}

constexpr qsizetype bitsPerWord = 64;
constexpr qsizetype runsPerGroup = 8;

bool isOutsidePrintableAscii(char16_t c) {
    // Subtracting 0x20 wraps characters below space to large values, so one comparison tests
    // 0x20..0x7E: 'A' (0x41) gives 0x21 and passes, DEL (0x7F) gives 0x5F and a tab (0x09) gives
    // 0xFFE9, both outside.
    return static_cast<char16_t>(c - 0x20) > 0x5E;
}

// What the scan finds in a run of characters.
struct RunScan {
    // Bit i is set when character i of the run is a line feed.
    std::uint64_t lineFeeds = 0;
    bool complex = false;
    bool blank = false;
};

// Used for a run shorter than 64 at the end of the text; length must not exceed 64, so the shifts
// stay in range.
RunScan scanChars(const char16_t *chars, qsizetype length) {
    RunScan found;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = chars[i];
        found.lineFeeds |= std::uint64_t{c == u'\n'} << i;
        found.complex |= c != u'\n' && c != u'\r' && isOutsidePrintableAscii(c);
        found.blank |= c == u' ';
    }
    return found;
}

// A whole run, eight characters at a time where the processor allows.
RunScan scanWholeRun(const char16_t *chars) {
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    const __m128i space = _mm_set1_epi16(u' ');
    const __m128i first = _mm_set1_epi16(0x20);
    const __m128i span = _mm_set1_epi16(0x5E);
    __m128i complex = _mm_setzero_si128();
    __m128i blank = _mm_setzero_si128();
    RunScan found;
    const auto look = [&](const char16_t *at) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        const __m128i feed = _mm_cmpeq_epi16(c, lineFeed);
        // The same wrapped test per 16-bit lane: after subtracting 0x20, a saturating subtraction
        // of 0x5E leaves zero only for values up to 0x5E.
        const __m128i printable =
            _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(c, first), span), _mm_setzero_si128());
        const __m128i plain =
            _mm_or_si128(_mm_or_si128(printable, feed), _mm_cmpeq_epi16(c, carriageReturn));
        complex = _mm_or_si128(complex, _mm_andnot_si128(plain, _mm_set1_epi16(-1)));
        blank = _mm_or_si128(blank, _mm_cmpeq_epi16(c, space));
        return feed;
    };
    for (int i = 0; i < MemoSource::runLength; i += 16) {
        // Each feed lane is 0 or -1, so signed packing turns two groups of eight into sixteen
        // bytes of 0 or 0xFF, and movemask gives one bit per character, placed at bits i..i+15 of
        // the run mask.
        const __m128i feeds = _mm_packs_epi16(look(chars + i), look(chars + i + 8));
        found.lineFeeds |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(feeds))} << i;
    }
    found.complex = _mm_movemask_epi8(complex) != 0;
    found.blank = _mm_movemask_epi8(blank) != 0;
    return found;
#else
    return scanChars(chars, MemoSource::runLength);
#endif
}

// The position of the bit with the given rank among the bits that are set.
qsizetype nthOne(std::uint64_t bits, qsizetype rank) {
    // Each step clears the lowest set bit: bits 0b10110 with rank 1 become 0b10100, giving
    // position 2; a rank at or past the count gives 64.
    for (; rank > 0; --rank)
        bits &= bits - 1;
    return std::countr_zero(bits);
}

} // namespace

std::shared_ptr<MemoSource> MemoSource::shared(const QString &text) {
    if (text.isEmpty())
        return std::make_shared<MemoSource>(text);
    auto &sources = sharedSources();
    auto found = sources.find(text.constData());
    if (found != sources.end()) {
        // A live source is reused only when its length equals the string's; otherwise a new one is
        // made and overwrites the entry.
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
    // Erases only an expired entry, leaving one that already refers to a newer source with the
    // same data.
    if (found != sources.end() && found->second.expired())
        sources.erase(found);
}

QStringView MemoSource::view(qsizetype from, qsizetype length) const {
    return QStringView(text_).mid(from, length);
}

void MemoSource::append(QStringView text) {
    text_.append(text);
    // Appended text is scanned at once, so an appendable source stays fully indexed.
    scanUntil(text_.size());
}

void MemoSource::scanUntil(qsizetype position) {
    const qsizetype end = std::min(position, text_.size());
    const auto runs = static_cast<std::size_t>((end + runLength - 1) / runLength);
    // Capacity at least doubles, so repeated appends reallocate rarely.
    if (runs > lineFeedBits_.capacity())
        lineFeedBits_.reserve(std::max(runs, 2 * lineFeedBits_.capacity()));
    while (scanned_ < end) {
        // scanned_ can stop inside the last run when the text ended there; rounding down rescans
        // that run from its start after an append, e.g. scanned_ 100 restarts at 64.
        const qsizetype runStart = scanned_ - scanned_ % runLength;
        scanRun(runStart);
        scanned_ = std::min(runStart + runLength, text_.size());
    }
}

// One run of the scan.
void MemoSource::scanRun(qsizetype runStart) {
    const qsizetype length = std::min(runLength, text_.size() - runStart);
    const char16_t *chars = reinterpret_cast<const char16_t *>(text_.constData()) + runStart;
    // Only a full run takes the vector path, which always reads 64 characters.
    const RunScan found = length == runLength ? scanWholeRun(chars) : scanChars(chars, length);
    const qsizetype run = runStart / runLength;
    setLineFeeds(run, found.lineFeeds);
    markRun(complexRuns_, run, found.complex);
    markRun(blankRuns_, run, found.blank);
}

// A run may be scanned again when text was appended to it; its count is replaced.
void MemoSource::setLineFeeds(qsizetype run, std::uint64_t bits) {
    const auto index = static_cast<std::size_t>(run);
    if (lineFeedBits_.size() <= index)
        lineFeedBits_.resize(index + 1, 0);
    // Runs are scanned in order, so on the first scan of a group's first run lineFeedCount_ holds
    // exactly the feeds before that group; a rescan finds the snapshot stored and adds none.
    if (run % runsPerGroup == 0 && lineFeedsBeforeGroup_.size() == index / runsPerGroup)
        lineFeedsBeforeGroup_.push_back(lineFeedCount_);
    // Removing the run's old count before adding the new keeps the total right when a run is
    // rescanned.
    if (lineFeedBits_[index] != 0)
        lineFeedCount_ -= countOf(lineFeedBits_[index]);
    lineFeedCount_ += countOf(bits);
    lineFeedBits_[index] = bits;
}

// Counted without a popcount instruction, which a build for any x86-64 may not use,
// and without a call into the compiler's library for it.
qsizetype MemoSource::countOf(std::uint64_t bits) {
    // Sums bits in pairs, then nibbles, then bytes; the multiply adds the eight byte sums into the
    // top byte, e.g. 0xFF gives 8.
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<qsizetype>((bits * 0x0101010101010101u) >> 56);
}

std::uint64_t MemoSource::lineFeedsOfRun(qsizetype run) const {
    const auto index = static_cast<std::size_t>(run);
    // Runs past the scanned part read as having no line feeds.
    return index < lineFeedBits_.size() ? lineFeedBits_[index] : 0;
}

void MemoSource::markRun(std::vector<std::uint64_t> &bits, qsizetype run, bool on) {
    const auto word = static_cast<std::size_t>(run / bitsPerWord);
    // The vector grows to cover the run even when the bit stays off; bits are only set, never
    // cleared.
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
        // toRun is inclusive; a word lying wholly inside the range is tested at once, e.g. runs
        // 0..130 check words 0 and 1 whole, then runs 128..130 one by one.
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
    const qsizetype run = position / runLength;
    const qsizetype group = run / runsPerGroup;
    // No snapshot for the group means the position lies past the scanned part, and the total found
    // so far is returned.
    if (group >= static_cast<qsizetype>(lineFeedsBeforeGroup_.size()))
        return lineFeedCount_;
    qsizetype count = lineFeedsBeforeGroup_[group];
    for (qsizetype before = group * runsPerGroup; before < run; ++before)
        count += countOf(lineFeedsOfRun(before));
    // Bits below the position within its run: position 130 is run 2, bit 2, so mask 0b11 counts
    // feeds at 128 and 129; a multiple of 64 gives an empty mask.
    const std::uint64_t below = (std::uint64_t{1} << (position % runLength)) - 1;
    return count + countOf(lineFeedsOfRun(run) & below);
}

qsizetype MemoSource::lineFeedAt(qsizetype index) const {
    // The last group whose snapshot is at most index holds that feed; among equal snapshots the
    // last is taken, since the earlier ones hold no feeds. Snapshots [0, 3, 9] with index 5 give
    // group 1, rank 2.
    const auto group =
        std::upper_bound(lineFeedsBeforeGroup_.begin(), lineFeedsBeforeGroup_.end(), index) -
        lineFeedsBeforeGroup_.begin() - 1;
    qsizetype rank = index - lineFeedsBeforeGroup_[group];
    const auto runs = static_cast<qsizetype>(lineFeedBits_.size());
    for (qsizetype run = group * runsPerGroup; run < runs; ++run) {
        const std::uint64_t bits = lineFeedsOfRun(run);
        if (rank < countOf(bits))
            return run * runLength + nthOne(bits, rank);
        rank -= countOf(bits);
    }
    return text_.size();
}

qsizetype MemoSource::lineFeedsIn(qsizetype from, qsizetype to) const {
    return lineFeedsBefore(to) - lineFeedsBefore(from);
}

bool MemoSource::isPlain(qsizetype from, qsizetype to) const {
    if (from >= to)
        return true;
    // Decided per run, so a complex character anywhere in a touched run, even outside [from, to),
    // makes the answer false.
    return !anyBitIn(complexRuns_, from / runLength, (to - 1) / runLength);
}

qsizetype MemoSource::lastBlankIn(qsizetype from, qsizetype to) const {
    if (from >= to)
        return -1;
    // Walks runs backward, reading characters only in runs flagged as holding a blank, clipped to
    // [from, to).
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
