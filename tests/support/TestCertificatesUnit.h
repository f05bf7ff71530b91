#pragma once

#include "tests/support/LoopbackServerUnit.h"

#include <QString>
#include <QTemporaryDir>

// Certificates for TLS tests, made at run time with OpenSSL's library into a temporary
// directory (PEM files) that lives as long as the object: a test CA, and EC P-256 keys
// with certificates for
// - trusted:    127.0.0.1 and localhost, signed by the test CA, valid now;
// - selfSigned: 127.0.0.1 and localhost, signed by itself;
// - wrongHost:  wrong.example only, signed by the test CA;
// - expired:    127.0.0.1 and localhost, signed by the test CA, valid only in 2020.
class TestCertificates {
public:
    struct Pair {
        QString certificateFile;
        QString keyFile;
    };

    TestCertificates(); // makes them all; see ok() and error()

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    QString caFile() const { return caFile_; }
    Pair trusted() const { return trusted_; }
    Pair selfSigned() const { return selfSigned_; }
    Pair wrongHost() const { return wrongHost_; }
    Pair expired() const { return expired_; }

    // Server settings with one of the pairs and the protocol versions given.
    static LoopbackTls tls(const Pair &pair,
                           LoopbackTlsVersion minVersion = LoopbackTlsVersion::Tls1_2,
                           LoopbackTlsVersion maxVersion = LoopbackTlsVersion::Tls1_3);

private:
    QString path(const QString &name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QString error_;
    QString caFile_;
    Pair trusted_, selfSigned_, wrongHost_, expired_;
};
