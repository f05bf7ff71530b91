#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One buffer of memo text together with what a linear scan finds in it: where its
// line feeds are (a bit per character, with counts every 512 characters, so that the
// index takes a small fixed share of the text however many lines it has) and, per
// run of 64 characters, whether the run holds a blank or anything other than
// printable ASCII. The scan is lazy and resumable, so a
// huge body costs nothing until a view needs a part of it; the body delivered into
// two views is scanned once, because both get the same source (shared()).
//
// A source never changes what it holds: it is either a delivered body or the
// append-only buffer of the text a user typed or pasted. Positions into it therefore
// stay valid for as long as anything refers to it.
class MemoSource {
public:
    static constexpr qsizetype runLength = 64;

    // The source of a delivered body: the one already made for the same string
    // data if some view still holds it, a new unscanned one otherwise.
    static std::shared_ptr<MemoSource> shared(const QString &text);
    // An empty source that grows by append().
    static std::shared_ptr<MemoSource> appendable();

    explicit MemoSource(const QString &text);
    ~MemoSource();
    MemoSource(const MemoSource &) = delete;
    MemoSource &operator=(const MemoSource &) = delete;

    const QString &text() const { return text_; }
    qsizetype length() const { return text_.size(); }
    QStringView view(qsizetype from, qsizetype length) const;

    // Adds text at the end and scans it at once.
    void append(QStringView text);

    // How far the scan has come; positions below it are indexed.
    qsizetype scanned() const { return scanned_; }
    // Scans at least up to position (rounded up to whole runs).
    void scanUntil(qsizetype position);

    // Number of line feeds at positions in [from, to); both must be scanned.
    qsizetype lineFeedsIn(qsizetype from, qsizetype to) const;
    // Position of the line feed with the given index (counting from 0 over the source),
    // or the length if the scan has not found that many.
    qsizetype lineFeedAt(qsizetype index) const;
    qsizetype lineFeedsBefore(qsizetype position) const;
    // Number of line feeds found so far.
    qsizetype lineFeedCount() const { return lineFeedCount_; }
    // The line feeds of a run of 64 characters, as bits from its first character on.
    std::uint64_t lineFeedsOfRun(qsizetype run) const;
    // The number of bits set.
    static qsizetype countOf(std::uint64_t bits);

    // True when every character in [from, to) is printable ASCII, line feeds and
    // carriage returns aside: those can be laid out by counting columns.
    bool isPlain(qsizetype from, qsizetype to) const;
    // The same for one run of 64 characters.
    bool isPlainRun(qsizetype run) const { return !bitOf(complexRuns_, run); }
    // The last blank in [from, to), or -1; skips runs without one.
    qsizetype lastBlankIn(qsizetype from, qsizetype to) const;

private:
    void scanRun(qsizetype runStart);
    void setLineFeeds(qsizetype run, std::uint64_t bits);
    void markRun(std::vector<std::uint64_t> &bits, qsizetype run, bool on);
    static bool bitOf(const std::vector<std::uint64_t> &bits, qsizetype run);
    bool anyBitIn(const std::vector<std::uint64_t> &bits, qsizetype fromRun, qsizetype toRun) const;

    QString text_;
    qsizetype scanned_ = 0;
    std::vector<std::uint64_t> lineFeedBits_;
    // Line feeds before every 8th run.
    std::vector<qsizetype> lineFeedsBeforeGroup_;
    qsizetype lineFeedCount_ = 0;
    std::vector<std::uint64_t> complexRuns_;
    std::vector<std::uint64_t> blankRuns_;
};
