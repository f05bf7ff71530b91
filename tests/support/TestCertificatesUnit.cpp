#include "tests/support/TestCertificatesUnit.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

// Made with OpenSSL's library in the test process: spawning the `openssl` command would
// fork a process with threads, which ThreadSanitizer does not support.

namespace {

// Lets unique_ptr free keys and certificates with OpenSSL's own free functions.
struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

QString opensslError(const char *what) {
    QString text = QString::fromLatin1(what);
    // Drains this thread's OpenSSL error queue and appends each message, so the queue is empty
    // afterwards.
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += QLatin1String(": ") + QString::fromLatin1(buffer);
    }
    return text;
}

bool addExtension(X509 *certificate, X509V3_CTX *context, int nid, const char *value) {
    // A null config means the value string can reference no config sections. The extension is
    // freed here whether or not it was added.
    X509_EXTENSION *extension = X509V3_EXT_nconf_nid(nullptr, context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

struct Validity {
    const char *notBefore = nullptr; // "YYYYMMDDHHMMSSZ"; null: an hour ago
    const char *notAfter = nullptr;  // null: in ten years
};

// A certificate for the key, signed by the issuer (itself when issuer is null).
Certificate makeCertificate(EVP_PKEY *key, const char *commonName, bool authority,
                            const char *subjectAltName, const Validity &validity, X509 *issuer,
                            EVP_PKEY *issuerKey) {
    // The counter is incremented before use, so serials start at 1001 and differ between calls in
    // this process.
    static long serial = 1000;
    Certificate certificate(X509_new());
    if (!certificate) {
        return {};
    }
    X509 *x = certificate.get();
    // Version value 2 means X.509 v3, since the field counts from zero.
    bool ok = X509_set_version(x, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(x), ++serial);
    // X509_gmtime_adj offsets the current time: −3600 is an hour ago. Ten years is counted as 3650
    // days, without leap days.
    ok = ok && (validity.notBefore != nullptr
                    ? ASN1_TIME_set_string_X509(X509_getm_notBefore(x), validity.notBefore) == 1
                    : X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr);
    ok = ok && (validity.notAfter != nullptr
                    ? ASN1_TIME_set_string_X509(X509_getm_notAfter(x), validity.notAfter) == 1
                    : X509_gmtime_adj(X509_getm_notAfter(x), 10L * 365 * 24 * 3600) != nullptr);
    ok = ok && X509_set_pubkey(x, key) == 1;
    X509_NAME *name = X509_get_subject_name(x);
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char *>(commonName), -1,
                                          -1, 0) == 1;
    // With no issuer the certificate is self-signed, so the issuer name is its own subject.
    ok = ok && X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context supplies the issuer for the authority key identifier and the subject for the
    // subject key identifier hash.
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : x, x, nullptr, nullptr, 0);
    if (authority) {
        // The CA carries a subject key identifier so that CA-signed leaves can take it as their
        // authority key identifier; "keyid:always" fails without one.
        ok = ok && addExtension(x, &context, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(x, &context, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             addExtension(x, &context, NID_subject_key_identifier, "hash");
    } else {
        // Leaf certificates need a non-null subjectAltName. Self-signed leaves get no authority
        // key identifier.
        ok = ok && addExtension(x, &context, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(x, &context, NID_key_usage, "critical,digitalSignature") &&
             addExtension(x, &context, NID_ext_key_usage, "serverAuth") &&
             addExtension(x, &context, NID_subject_alt_name, subjectAltName);
        if (issuer != nullptr) {
            ok = ok && addExtension(x, &context, NID_authority_key_identifier, "keyid:always");
        }
    }
    // Signs with the issuer's key, or with the certificate's own key when it is self-signed, using
    // SHA-256.
    ok = ok && X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0;
    // Each step runs only if the ones before it succeeded, and any failure yields an empty
    // certificate.
    return ok ? std::move(certificate) : Certificate();
}

bool writeCertificate(X509 *certificate, const QString &path) {
    BIO *file = BIO_new_file(path.toLocal8Bit().constData(), "w");
    const bool ok = file != nullptr && PEM_write_bio_X509(file, certificate) == 1;
    BIO_free(file);
    return ok;
}

bool writeKey(EVP_PKEY *key, const QString &path) {
    BIO *file = BIO_new_file(path.toLocal8Bit().constData(), "w");
    // The private key is written as unencrypted PEM.
    const bool ok = file != nullptr &&
                    PEM_write_bio_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    BIO_free(file);
    return ok;
}

} // namespace

TestCertificates::TestCertificates() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary directory: ") + dir_.errorString();
        return;
    }
    // Leaves list both the IP and the DNS loopback names, and their CN is also 127.0.0.1.
    const char *loopbackNames = "IP:127.0.0.1,DNS:localhost";

    // EVP_EC_gen returns null on failure, which leaves ca empty and leads to the error below.
    const Key caKey(EVP_EC_gen("P-256"));
    const Certificate ca =
        caKey ? makeCertificate(caKey.get(), "Quorin Test CA", true, nullptr, {}, nullptr, nullptr)
              : Certificate();
    caFile_ = path(QStringLiteral("ca.pem"));
    if (!ca || !writeCertificate(ca.get(), caFile_)) {
        error_ = opensslError("test CA");
        return;
    }

    // A key and certificate, written as NAME.pem and NAME.key.
    auto make = [&](const QString &fileName, const char *subjectAltName, const Validity &validity,
                    bool selfSigned, Pair &pair) {
        // The paths are set before generation, so a pair names its files even when making them
        // fails.
        pair = {path(fileName + QStringLiteral(".pem")), path(fileName + QStringLiteral(".key"))};
        const Key key(EVP_EC_gen("P-256"));
        const Certificate certificate =
            key ? makeCertificate(key.get(), "127.0.0.1", false, subjectAltName, validity,
                                  selfSigned ? nullptr : ca.get(),
                                  selfSigned ? nullptr : caKey.get())
                : Certificate();
        if (!certificate || !writeCertificate(certificate.get(), pair.certificateFile) ||
            !writeKey(key.get(), pair.keyFile)) {
            error_ = opensslError(qPrintable(fileName));
            return false;
        }
        return true;
    };
    // A one-day window in 2020.
    const Validity in2020{"20200101000000Z", "20200102000000Z"};
    (void)(make(QStringLiteral("trusted"), loopbackNames, {}, false, trusted_) &&
           make(QStringLiteral("selfsigned"), loopbackNames, {}, true, selfSigned_) &&
           make(QStringLiteral("wronghost"), "DNS:wrong.example", {}, false, wrongHost_) &&
           make(QStringLiteral("expired"), loopbackNames, in2020, false, expired_));
}

LoopbackTls TestCertificates::tls(const Pair &pair, LoopbackTlsVersion minVersion,
                                  LoopbackTlsVersion maxVersion) {
    LoopbackTls tls;
    tls.certificateFile = pair.certificateFile;
    tls.keyFile = pair.keyFile;
    tls.minVersion = minVersion;
    tls.maxVersion = maxVersion;
    return tls;
}
