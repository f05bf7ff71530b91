#include "tests/support/TallFontUnit.h"

#include <QByteArray>
#include <QDataStream>
#include <QFontDatabase>
#include <QIODevice>
#include <QStringList>

#include <map>

namespace {

constexpr quint16 unitsPerEm = 1000;
constexpr qint16 ascender = 1800;
constexpr qint16 descender = -600;
// The bar spans x 100 to 500 within an advance of 600, which leaves a right side bearing of 100.
constexpr qint16 barLeft = 100;
constexpr qint16 barRight = 500;
constexpr quint16 advance = 600;
constexpr quint16 glyphCount = 2; // the empty glyph for missing letters, and the bar
const QString family = QStringLiteral("Quorin Tall Test");

// A table written big-endian, as every table of the font file is.
template <typename Write> QByteArray table(Write write) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    write(out);
    return bytes;
}

QByteArray headTable() {
    return table([](QDataStream &out) {
        // The bounding-box fields are the bar's extents, since the bar is the only outline.
        out << quint32(0x00010000) << quint32(0x00010000) << quint32(0) << quint32(0x5F0F3CF5)
            << quint16(0x000B) << unitsPerEm << quint64(0) << quint64(0) << barLeft << descender
            << barRight << ascender << quint16(0) << quint16(8) << qint16(2)
            << qint16(0) // offsets in the location table are halved
            << qint16(0);
    });
}

QByteArray hheaTable() {
    return table([](QDataStream &out) {
        // The minimum right side bearing is advance − barRight = 100. numberOfHMetrics is
        // glyphCount, so hmtx must hold two pairs.
        out << quint32(0x00010000) << ascender << descender << qint16(0) << advance << qint16(0)
            << qint16(advance - barRight) << barRight << qint16(1) << qint16(0) << qint16(0);
        for (int reserved = 0; reserved < 5; ++reserved) {
            out << qint16(0);
        }
        out << glyphCount;
    });
}

QByteArray maxpTable() {
    return table([](QDataStream &out) {
        // Maximum points 4 and contours 1 match the bar's single four-point contour.
        out << quint32(0x00010000) << glyphCount << quint16(4) << quint16(1) << quint16(0)
            << quint16(0) << quint16(2);
        for (int unused = 0; unused < 8; ++unused) {
            out << quint16(0);
        }
    });
}

QByteArray hmtxTable() {
    // Glyph 0 gets the advance with left side bearing 0, and glyph 1 gets the advance with
    // barLeft.
    return table([](QDataStream &out) { out << advance << qint16(0) << advance << barLeft; });
}

// One segment maps the letter to the bar; the closing segment is required.
QByteArray cmapTable() {
    return table([](QDataStream &out) {
        const auto code = static_cast<quint16>(tallFont::letter);
        out << quint16(0) << quint16(1) << quint16(3) << quint16(1) << quint32(12);
        // One encoding record (platform 3, encoding 1) at offset 12 is followed by a format 4
        // subtable 32 bytes long with two segments. The 32 bytes are a 14-byte header, four 4-byte
        // arrays and a 2-byte pad.
        out << quint16(4) << quint16(32) << quint16(0) << quint16(4) << quint16(4) << quint16(1)
            << quint16(0);
        // The delta 1 − code wraps modulo 65536, so the letter maps to glyph 1: 0xE000 + 0x2001 =
        // 0x10001, which is 1. The closing 0xFFFF segment maps to glyph 0.
        out << code << quint16(0xFFFF) << quint16(0) << code << quint16(0xFFFF) << quint16(1 - code)
            << quint16(1) << quint16(0) << quint16(0);
    });
}

// The bar: one contour of four points on the curve, as steps from the last point.
QByteArray glyfTable() {
    return table([](QDataStream &out) {
        // One contour; the bounding box; 3 as the index of the last point; no instructions.
        out << qint16(1) << barLeft << descender << barRight << ascender << quint16(3)
            << quint16(0);
        for (int point = 0; point < 4; ++point) {
            // Flag 1 marks a point on the curve, and with the other bits clear x and y are full
            // 16-bit deltas.
            out << quint8(1);
        }
        // The x deltas 100, 0, 400, 0 give x 100, 100, 500, 500. The y deltas −600, 2400, 0, −2400
        // give y −600, 1800, 1800, −600, a closed rectangle.
        out << barLeft << qint16(0) << qint16(barRight - barLeft) << qint16(0);
        out << descender << qint16(ascender - descender) << qint16(0)
            << qint16(descender - ascender);
    });
}

QByteArray locaTable(int barSize) {
    // Glyph 0 starts and ends at 0, so it is empty, and glyph 1 ends at barSize. A 34-byte glyf is
    // stored as 17.
    return table(
        [barSize](QDataStream &out) { out << quint16(0) << quint16(0) << quint16(barSize / 2); });
}

QByteArray nameTable() {
    const std::map<quint16, QString> names = {{1, family},
                                              {2, QStringLiteral("Regular")},
                                              {4, family},
                                              {6, QStringLiteral("QuorinTall")}};
    return table([&names](QDataStream &out) {
        // The string storage starts after the 6-byte header and the 12-byte records: with four
        // names, at 54.
        out << quint16(0) << quint16(names.size()) << quint16(6 + 12 * names.size());
        quint16 offset = 0;
        for (const auto &[id, text] : names) {
            // Strings are UTF-16 big-endian at two bytes per character, so "Regular" takes 14.
            // Offsets count from the start of the storage, and the map keeps the records in
            // name-id order.
            const auto length = static_cast<quint16>(2 * text.size());
            out << quint16(3) << quint16(1) << quint16(0x409) << id << length << offset;
            offset += length;
        }
        for (const auto &[id, text] : names) {
            for (const QChar c : text) {
                out << c.unicode();
            }
        }
    });
}

QByteArray postTable() {
    return table([](QDataStream &out) {
        // Version 3 carries no glyph names.
        out << quint32(0x00030000) << quint32(0) << qint16(-100) << qint16(50);
        for (int unused = 0; unused < 5; ++unused) {
            out << quint32(0);
        }
    });
}

quint32 checksum(QByteArray bytes) {
    // Pads with zeros to a multiple of four, then sums the big-endian 32-bit words, wrapping on
    // overflow.
    bytes.append((4 - bytes.size() % 4) % 4, '\0');
    quint32 sum = 0;
    QDataStream in(bytes);
    while (!in.atEnd()) {
        quint32 word = 0;
        in >> word;
        sum += word;
    }
    return sum;
}

// The tables after a directory of them, in the order of their tags, each at an offset
// that is a multiple of four.
QByteArray fontFile(const std::map<QByteArray, QByteArray> &tables) {
    const auto count = static_cast<quint16>(tables.size());
    QByteArray directory = table([&tables, count](QDataStream &out) {
        // searchRange 128, entrySelector 3 and rangeShift 16·count − 128 suit between eight and
        // fifteen tables. With nine tables rangeShift is 16.
        out << quint32(0x00010000) << count << quint16(128) << quint16(3)
            << quint16(16 * count - 128);
        // The first table starts after the 12-byte header and the 16-byte records: 12 + 16·9 =
        // 156. Each later offset adds the previous size rounded up to four.
        quint32 offset = 12 + 16 * count;
        for (const auto &[tag, bytes] : tables) {
            out.writeRawData(tag.constData(), 4);
            out << checksum(bytes) << offset << quint32(bytes.size());
            offset += (bytes.size() + 3) / 4 * 4;
        }
    });
    for (const auto &[tag, bytes] : tables) {
        directory += bytes;
        directory.append((4 - bytes.size() % 4) % 4, '\0');
    }
    return directory;
}

} // namespace

QString tallFont::install() {
    const QByteArray glyf = glyfTable();
    const QByteArray file =
        fontFile({{"cmap", cmapTable()},
                  {"glyf", glyf},
                  {"head", headTable()},
                  {"hhea", hheaTable()},
                  {"hmtx", hmtxTable()},
                  {"loca", locaTable(static_cast<int>(glyf.size() + 1) / 2 * 2)},
                  {"maxp", maxpTable()},
                  {"name", nameTable()},
                  {"post", postTable()}});
    // A negative id means Qt rejected the data, and value(0) yields an empty string when no family
    // is listed.
    const int id = QFontDatabase::addApplicationFontFromData(file);
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}
