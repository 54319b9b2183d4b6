// HTTPS with a certificate and key given on the command line, verified by the client.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "http_exchange.h"
#include "raw_tls_connection.h"
#include "server_harness.h"

namespace korvel::server::testing {
namespace {

namespace fs = std::filesystem;

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen does not reach
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A self-signed certificate for 127.0.0.1 with its P-256 key, written as PEM files.
void writeSelfSignedCertificate(const fs::path& certFile, const fs::path& keyFile) {
    // Owned from the start, so an ASSERT that returns early still frees the key and the
    // certificate.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    ASSERT_TRUE(key && cert);
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from a minute ago, so a small clock difference does not make it "not yet valid", until
    // an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    // This name belongs to the certificate and must not be freed here. Adding to it changes the
    // subject in place, and the same name then becomes the issuer.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself.
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    // A client that connects to an IP address looks for it among the alternative names, so the
    // common name alone would not be enough.
    X509_EXTENSION* altName =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    ASSERT_NE(altName, nullptr);
    X509_add_ext(cert.get(), altName, -1);
    // X509_add_ext stores a copy, so the extension made above is still ours to free.
    X509_EXTENSION_free(altName);
    // Signing comes last because the signature covers every field set above. It returns the
    // signature's size, or 0 on failure.
    ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);

    // Both files are closed, and so flushed, when this function returns, before a server is
    // started on them.
    std::unique_ptr<std::FILE, FileCloser> certOut(std::fopen(certFile.c_str(), "w"));
    std::unique_ptr<std::FILE, FileCloser> keyOut(std::fopen(keyFile.c_str(), "w"));
    ASSERT_TRUE(certOut && keyOut);
    ASSERT_EQ(PEM_write_X509(certOut.get(), cert.get()), 1);
    // No cipher and no passphrase: the key is written unencrypted, so the server can load it
    // without asking.
    ASSERT_EQ(PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
              1);
}

TEST(Tls, TheServerAnswersOverVerifiedHttpsAndNamesHttpsMedia) {
    TempDir dir;
    writeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem");
    ServerProcess server(
        sampleContent(), dir / "korvel.db",
        {"--tls-cert", (dir / "cert.pem").string(), "--tls-key", (dir / "key.pem").string()});
    ASSERT_TRUE(server.baseUrl().starts_with("https://127.0.0.1:")) << server.baseUrl();

    HttpExchange http;
    // A self-signed certificate is its own authority, so trusting this one file is enough to
    // verify the server.
    http.trust((dir / "cert.pem").string());
    const HttpAnswer answer = http.get(server.url("index.php?WSC/get_app_info/korvel-demo/"));
    ASSERT_EQ(answer.status, 200) << answer.error;
    const std::string logo = answer.json()["application_info"]["logo_application"];
    // baseUrl() ends with a slash. The record must name the logo with the https scheme and the
    // port the server really got, and the next line fetches it at that address.
    EXPECT_EQ(logo, server.baseUrl() + "media/logo.png");
    EXPECT_EQ(http.get(logo).status, 200);

    // Without trusting the certificate the client refuses the server.
    HttpExchange untrusting;
    const HttpAnswer refused =
        untrusting.get(server.url("index.php?WSC/get_app_info/korvel-demo/"));
    // Status 0 means that no HTTP answer came at all: the handshake failed before a request could
    // be sent.
    EXPECT_EQ(refused.status, 0);
    http.disconnect();
}

// One header line a second never runs into a per-read timeout: only a deadline for the whole of
// the headers (10 s) cuts such a client off, over HTTPS as over HTTP.
TEST(Tls, AClientThatTricklesItsHeadersIsCutOffByTheirDeadline) {
    using namespace std::chrono_literals;
    TempDir dir;
    writeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem");
    ServerProcess server(
        sampleContent(), dir / "korvel.db",
        {"--tls-cert", (dir / "cert.pem").string(), "--tls-key", (dir / "key.pem").string()});
    RawTlsConnection slow(server.port());
    ASSERT_TRUE(slow.connected());
    // The blank line that ends the headers is left out, so the server goes on waiting for more.
    ASSERT_TRUE(
        slow.send("GET /index.php?WSC/get_app_info/korvel-demo/ HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\n"));
    const auto started = std::chrono::steady_clock::now();
    bool closed = false;
    // Each turn waits up to a second for the close, which also sets the pace of the trickle. The
    // 30 s limit ends the test if the server never closes.
    while (!closed && std::chrono::steady_clock::now() - started < 30s) {
        closed = slow.closedWithin(1s);
        if (!closed)
            slow.send("X-Slow: 1\r\n");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(closed);
    // The window lies around the 10 s deadline: a close before 9 s would come from some other
    // timeout, one after 15 s from a deadline that the arriving lines put off.
    EXPECT_GE(seconds, 9.0);
    EXPECT_LE(seconds, 15.0);

    // The server goes on answering others over HTTPS.
    HttpExchange http;
    http.trust((dir / "cert.pem").string());
    EXPECT_EQ(http.get(server.url("index.php?WSC/get_app_info/korvel-demo/")).status, 200);
}

TEST(Tls, AnUnreadableCertificateStopsTheServerWithAReason) {
    TempDir dir;
    writeFile(dir / "cert.pem", "not a certificate");
    writeFile(dir / "key.pem", "not a key");
    // Port 0 lets the system choose a free port, so a port in use cannot be the reason for the
    // failure.
    const CommandResult result =
        runServerCommand({"--content", sampleContent().string(), "--db",
                          (dir / "korvel.db").string(), "--listen", "127.0.0.1:0", "--tls-cert",
                          (dir / "cert.pem").string(), "--tls-key", (dir / "key.pem").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot load the TLS certificate or key"), std::string::npos)
        << result.err;
    // The reason must be the certificate and not the socket, and nothing may have been announced
    // on standard output.
    EXPECT_EQ(result.err.find("cannot listen"), std::string::npos);
    EXPECT_TRUE(result.out.empty());
}

}  // namespace
}  // namespace korvel::server::testing
