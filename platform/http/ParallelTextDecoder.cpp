#include "platform/http/ParallelTextDecoder.h"

#include "platform/http/Utf8Boundary.h"

#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Past this many helpers the copying into the text only queues up for the memory.
constexpr int maxHelpers = 6;
// A single helper is no faster than the transfer thread decoding by itself (with its
// pages mapped ahead) and costs a copy more: fewer cores decode on the transfer thread.
constexpr int minHelpers = 2;
// Cores left to the transfer and to the rest of the program.
constexpr int coresKept = 2;

// Without state, as Utf8Boundary requires; a byte order mark inside the text is a
// character like any other.
QStringDecoder utf8Decoder() {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
}

} // namespace

struct ParallelTextDecoder::Impl {
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        qsizetype size = 0;
        qint64 sequence = 0; // its place among the chunks of the text
    };

    Impl(std::shared_ptr<const SingleByteCharset> singleByte, const Tuning &tuning)
        : singleByte(std::move(singleByte)), chunkBytes(std::max<qsizetype>(tuning.chunkBytes, 4)),
          helperCount(std::max(tuning.helperCount(), 1)), chunkLimit(2 * helperCount + 2) {}

    ~Impl() { endHelpers(true); }

    const std::shared_ptr<const SingleByteCharset> singleByte; // null: UTF-8
    const qsizetype chunkBytes;
    const int helperCount;
    // Chunks in existence at most, so that a transfer faster than the helpers waits
    // instead of piling up bytes. The chunks are used again and again: their memory
    // stays mapped and in the caches.
    const int chunkLimit;

    // The feeding thread's own.
    QString out; // the text; helpers write their parts into it through base
    Chunk current;
    int chunksMade = 0;
    qint64 dispatched = 0;
    // The text of the chunks dispatched so far has at most this many characters: a byte
    // never becomes more than one.
    qsizetype unitsBound = 0;

    std::mutex mutex;
    std::condition_variable work;     // helpers: a chunk is queued, or the end has come
    std::condition_variable placed;   // helpers: a chunk has taken its place
    std::condition_variable returned; // the feeder: a chunk is back and its text copied
    // Guarded by mutex.
    std::deque<Chunk> queue;
    std::vector<Chunk> spare;
    QChar *base = nullptr;
    qint64 placedChunks = 0; // chunks [0, placedChunks) have their place in the text
    qsizetype placedUnits = 0;
    qint64 copiedChunks = 0;
    bool ending = false;

    std::vector<std::thread> helpers;

    void startHelpers() {
        const qsizetype bufferUnits =
            singleByte ? chunkBytes : utf8Decoder().requiredSpace(chunkBytes);
        for (int i = 0; i < helperCount; ++i) {
            helpers.emplace_back(
                [this, text = std::vector<QChar>(size_t(bufferUnits))]() mutable { run(text); });
        }
    }

    // Ends the helpers, after the chunks still queued unless they are dropped.
    void endHelpers(bool dropQueued) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (dropQueued) {
                queue.clear();
            }
            ending = true;
        }
        work.notify_all();
        for (std::thread &helper : helpers) {
            helper.join();
        }
        helpers.clear();
    }

    // ---- helpers

    void run(std::vector<QChar> &text) {
        QStringDecoder decoder = utf8Decoder();
        while (std::optional<Chunk> chunk = nextChunk()) {
            const qsizetype units = decodeChunk(decoder, *chunk, text.data());
            QChar *place = takePlace(chunk->sequence, units);
            std::memcpy(static_cast<void *>(place), text.data(), size_t(units) * sizeof(QChar));
            giveBack(std::move(*chunk));
        }
    }

    // The chunk's text into text; its length.
    qsizetype decodeChunk(QStringDecoder &utf8, const Chunk &chunk, QChar *text) const {
        if (singleByte) {
            auto *units = reinterpret_cast<char16_t *>(text);
            return singleByte->decode(chunk.bytes.get(), chunk.size, units) - units;
        }
        return utf8.appendToBuffer(text, QByteArrayView(chunk.bytes.get(), chunk.size)) - text;
    }

    std::optional<Chunk> nextChunk() {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [this] { return ending || !queue.empty(); });
        if (queue.empty()) {
            return std::nullopt;
        }
        Chunk chunk = std::move(queue.front());
        queue.pop_front();
        return chunk;
    }

    // Waits until the chunk before has its place, and takes the next units after it.
    // The chunks are taken from the queue in order, so the one before is already in a
    // helper's hands and gets there.
    QChar *takePlace(qint64 sequence, qsizetype units) {
        std::unique_lock<std::mutex> lock(mutex);
        placed.wait(lock, [this, sequence] { return placedChunks == sequence; });
        QChar *place = base + placedUnits;
        placedUnits += units;
        ++placedChunks;
        lock.unlock();
        placed.notify_all();
        return place;
    }

    void giveBack(Chunk chunk) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            chunk.size = 0;
            spare.push_back(std::move(chunk));
            ++copiedChunks;
        }
        returned.notify_one();
    }

    // ---- the feeding thread

    void feed(const char *data, qsizetype size) {
        while (size > 0) {
            if (!current.bytes) {
                current = takeSpare();
            }
            const qsizetype taken = std::min(size, chunkBytes - current.size);
            std::memcpy(current.bytes.get() + current.size, data, size_t(taken));
            current.size += taken;
            data += taken;
            size -= taken;
            if (current.size == chunkBytes) {
                cutAndDispatch();
            }
        }
    }

    // Sends the full current chunk off, up to a cut that keeps the sequences whole; what
    // lies after the cut begins the next chunk.
    void cutAndDispatch() {
        const qsizetype keep =
            singleByte ? 0 : Utf8Boundary::incompleteTail(current.bytes.get(), current.size);
        Chunk next = takeSpare();
        std::memcpy(next.bytes.get(), current.bytes.get() + current.size - keep, size_t(keep));
        next.size = keep;
        current.size -= keep;
        dispatch(std::exchange(current, std::move(next)));
    }

    Chunk takeSpare() {
        std::unique_lock<std::mutex> lock(mutex);
        if (spare.empty() && chunksMade < chunkLimit) {
            lock.unlock();
            Chunk chunk;
            chunk.bytes = std::make_unique_for_overwrite<char[]>(size_t(chunkBytes));
            ++chunksMade;
            return chunk;
        }
        returned.wait(lock, [this] { return !spare.empty(); });
        Chunk chunk = std::move(spare.back());
        spare.pop_back();
        return chunk;
    }

    void dispatch(Chunk chunk) {
        makeRoom(chunk.size);
        chunk.sequence = dispatched++;
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(chunk));
        }
        work.notify_one();
    }

    // A body longer than announced: the text grows once every helper is done with it.
    void makeRoom(qsizetype bytes) {
        unitsBound += bytes;
        if (unitsBound <= out.size()) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        returned.wait(lock, [this] { return copiedChunks == dispatched; });
        out.resize(std::max(out.size() * 2, unitsBound));
        base = out.data();
    }

    QString finish() {
        if (current.size > 0) {
            dispatch(std::exchange(current, Chunk()));
        }
        endHelpers(false);
        out.truncate(placedUnits);
        return std::move(out);
    }
};

int ParallelTextDecoder::helpersForThisMachine() {
    const int helpers = std::min(QThread::idealThreadCount() - coresKept, maxHelpers);
    return helpers >= minHelpers ? helpers : 0;
}

int ParallelTextDecoder::Tuning::helperCount() const {
    return helpers.value_or(helpersForThisMachine());
}

ParallelTextDecoder::ParallelTextDecoder(std::shared_ptr<const SingleByteCharset> singleByte,
                                         qsizetype reserveUnits, const Tuning &tuning)
    : d(std::make_unique<Impl>(std::move(singleByte), tuning)) {
    d->out.resize(reserveUnits);
    d->base = d->out.data();
    d->startHelpers();
}

ParallelTextDecoder::~ParallelTextDecoder() = default;

void ParallelTextDecoder::feed(const char *data, qsizetype size) {
    d->feed(data, size);
}

QString ParallelTextDecoder::finish() {
    return d->finish();
}
