#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QSysInfo>

#include <iconv.h>

#include <cerrno>

// What iconv makes of bytes by itself, converted in one go as the decoder did before it
// had tables: each byte that does not decode becomes U+FFFD. A null string when iconv
// does not know the charset.
inline QString iconvReference(const QByteArray &body, const QByteArray &charset) {
    iconv_t cd = iconv_open(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE",
                            charset.constData());
    if (cd == iconv_t(-1)) {
        return {};
    }
    QByteArray input = body;
    QString text(4 * body.size() + 16, QChar(u'\0'));
    char *in = input.data();
    size_t inLeft = size_t(input.size());
    char *out = reinterpret_cast<char *>(text.data());
    size_t outLeft = size_t(text.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1) && inLeft > 0) {
            *reinterpret_cast<char16_t *>(out) = u'\ufffd';
            out += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
        }
    }
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    iconv_close(cd);
    text.truncate(reinterpret_cast<QChar *>(out) - text.constData());
    return text;
}

// Every charset name that iconv on this machine knows, as `iconv --list` prints them.
inline QList<QByteArray> iconvCharsetNames() {
    QProcess list;
    list.start(QStringLiteral("iconv"), {QStringLiteral("--list")});
    if (!list.waitForFinished(60000)) {
        return {};
    }
    QList<QByteArray> names;
    for (QByteArray name : list.readAllStandardOutput().replace(',', '\n').split('\n')) {
        name = name.trimmed();
        if (name.endsWith("//")) {
            name.chop(2);
        }
        if (!name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}
