/*
 * Creates a P-256 key and a certificate signed with that same key, then writes both as PEM files
 * into the given folder. The signature covers the other fields, so it comes after them and before
 * the files are written. A step that fails its check throws std::runtime_error naming it.
 */
#include "support/self_signed_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace korvel::testing {

namespace {

// unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void check(bool ok, const char* step) {
    if (!ok)
        throw std::runtime_error(std::string("SelfSignedCertificate: ") + step);
}

}  // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::filesystem::path& folder)
    : keyFile(folder / "key.pem"), certificateFile(folder / "cert.pem") {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    check(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from a minute ago, which tolerates a slightly late clock, until an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    // Valid for the address the tests use, so only the missing trust makes a client refuse it.
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
    // X509_add_ext stores a copy, so san is still freed here.
    check(san != nullptr && X509_add_ext(cert.get(), san, -1) == 1, "address");
    X509_EXTENSION_free(san);
    // X509_sign returns the signature's size, not 1, on success.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    std::unique_ptr<std::FILE, FileCloser> keyOut(std::fopen(keyFile.c_str(), "wb"));
    // With no cipher given, the key is written unencrypted and needs no passphrase to load.
    check(keyOut && PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) == 1,
          "key file");
    std::unique_ptr<std::FILE, FileCloser> certOut(std::fopen(certificateFile.c_str(), "wb"));
    check(certOut && PEM_write_X509(certOut.get(), cert.get()) == 1, "certificate file");
}

}  // namespace korvel::testing
