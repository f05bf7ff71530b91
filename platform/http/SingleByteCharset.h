#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <memory>

// A charset in which every byte stands for at most one UTF-16 unit by itself, whatever
// comes before or after it: decoded through a table of its 256 bytes, so that any
// piece of its text decodes alone and the widening runs at the speed of memory.
// Bytes that the charset leaves undefined become U+FFFD.
class SingleByteCharset {
public:
    // The table of a charset that iconv knows by this name, if that charset is one byte
    // per character without state (probed by converting every byte, alone and in runs);
    // null otherwise. Built once per name and kept.
    static std::shared_ptr<const SingleByteCharset> forName(const QByteArray &name);
    // ISO-8859-1: every byte is the character of the same number.
    static std::shared_ptr<const SingleByteCharset> latin1();

    // Decodes size bytes into out, which has room for size units; returns the end.
    char16_t *decode(const char *data, qsizetype size, char16_t *out) const;

    explicit SingleByteCharset(const std::array<char16_t, 256> &units);

private:
    std::array<char16_t, 256> units_;
    // Bytes below 0x80 are ASCII, as in most such charsets: runs of them are widened
    // sixteen at a time instead of being looked up.
    bool asciiKept_;
    bool allKept_; // every byte is its own number (ISO-8859-1)
};
