/*
 * Runs the curl-based HTTP client against a local server with prepared answers. A request is
 * handed out at once, its transfer runs in the background, and its completion reaches the caller
 * through a MainThreadQueue, which is why the tests drain that queue before they look at results.
 * The server can hold an answer back until it is released, which lets a test act while a transfer
 * is surely running. Limits, redirects, decoding, cancelling, shutdown and use from several
 * threads are each checked this way, partly through fixtures with lowered limits.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "engine/media/audio_clip.h"
#include "engine/render/texture2d.h"
#include "platform/curl/curl_http_client.h"
#include "platform/png_jpeg/png_jpeg_image_codec.h"
#include "queue_wait.h"
#include "support/test_http_server.h"

namespace korvel {
namespace {

using testing::CannedResponse;
using testing::drainUntil;
using testing::TestHttpServer;

// A port on which nothing listens: bound, then closed.
int closedPort() {
    // The port field stays zero, which asks the system to pick a free port.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // The chosen port is known only after the bind, so it is read back from the socket.
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The address structure holds the port in network byte order.
    return ntohs(address.sin_port);
}

// Common setup for the client tests. The client is given the queue and the codec, so it is
// declared after them: members are built in this order and destroyed in reverse, and the client
// goes first while the others still exist.
class HttpClientTest : public ::testing::Test {
  protected:
    // Derived fixtures pass their own limits here, since the client takes them when it is built.
    explicit HttpClientTest(HttpLimits limits = {}) : client(queue, codec, limits) {}

    // Drains the queue on the test's thread until the request is done. The result has to be
    // checked: false means that the request did not finish, and its fields are then not worth
    // reading.
    bool finish(const HttpRequest& request) {
        return drainUntil(queue, [&] { return request.isDone(); });
    }

    TestHttpServer server;
    MainThreadQueue queue;
    PngJpegImageCodec codec;
    CurlHttpClient client;
};

TEST_F(HttpClientTest, TextGetSendsOnePlainGetAndReturnsTheBody) {
    // The question mark and the slashes after it are part of the target, which has to reach the
    // server unchanged.
    const std::string target = "/index.php?/WSC/get_content/U1/app/D1/";
    server.setResponse("GET", target, {200, "{\"data\":[]}", "application/json"});

    HttpRequest request = client.getText(server.url(target));
    // Completion arrives through the queue, and nothing has drained it yet.
    EXPECT_FALSE(request.isDone());
    ASSERT_TRUE(finish(request));

    EXPECT_EQ(request.result(), HttpResult::Success);
    EXPECT_EQ(request.error(), "");
    EXPECT_EQ(request.responseCode(), 200);
    EXPECT_EQ(request.text(), "{\"data\":[]}");
    EXPECT_EQ(request.contentType(), "application/json");
    EXPECT_FLOAT_EQ(request.downloadProgress(), 1.0f);

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, target);
    EXPECT_EQ(received[0].body, "");
    // Only what HTTP itself needs: no agent, no cookies, no content headers.
    for (const auto& [name, value] : received[0].headers) {
        static const std::set<std::string> allowed = {"Host",        "Accept",     "REMOTE_ADDR",
                                                      "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
        EXPECT_TRUE(allowed.contains(name)) << name << ": " << value;
    }
}

TEST_F(HttpClientTest, ExtraHeadersAreSentOnlyWhenAsked) {
    server.setResponse("GET", "/h", {200, "ok"});
    HttpRequest request = client.getText(server.url("/h"), {{"X-App", "korvel"}});
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(server.requests().at(0).header("X-App"), "korvel");

    // A line break inside the value would end this header and start another. The request is
    // therefore finished with an error as soon as it is returned, without any draining.
    HttpRequest injected = client.getText(server.url("/h"), {{"X-App", "a\r\nX-Evil: 1"}});
    EXPECT_TRUE(injected.isDone());
    EXPECT_NE(injected.error(), "");
}

TEST_F(HttpClientTest, ErrorStatusGivesTheErrorPathWithTheBodyText) {
    server.setResponse("GET", "/missing", {404, "<html>absent</html>", "text/html"});

    HttpRequest request = client.getText(server.url("/missing"));
    ASSERT_TRUE(finish(request));

    // A status of 404 is a complete exchange, so it is reported apart from a connection failure,
    // and the body stays readable beside the error.
    EXPECT_EQ(request.result(), HttpResult::ProtocolError);
    EXPECT_EQ(request.responseCode(), 404);
    EXPECT_NE(request.error().find("404"), std::string::npos) << request.error();
    EXPECT_EQ(request.text(), "<html>absent</html>");
}

TEST_F(HttpClientTest, RefusedConnectionGivesAnErrorAndAnEmptyText) {
    HttpRequest request = client.getText("http://127.0.0.1:" + std::to_string(closedPort()) + "/x");
    ASSERT_TRUE(finish(request));

    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_NE(request.error(), "");
    // Zero stands for no status, since no answer was received.
    EXPECT_EQ(request.responseCode(), 0);
    EXPECT_EQ(request.text(), "");
    EXPECT_TRUE(request.data().empty());
}

TEST_F(HttpClientTest, AddressesOtherThanHttpAreRefusedAtOnce) {
    // Three groups: schemes other than HTTP, texts that are not valid addresses, and a path
    // without a host. Each request is finished on return, and the zero count after the loop shows
    // that no transfer was left running.
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
          "dict://127.0.0.1:11211/", "not an address", "", "http://a b/", "/relative/path"}) {
        HttpRequest request = client.getText(url);
        EXPECT_TRUE(request.isDone()) << url;
        EXPECT_EQ(request.result(), HttpResult::ConnectionError) << url;
        EXPECT_NE(request.error(), "") << url;
        EXPECT_EQ(request.text(), "") << url;
    }
    EXPECT_EQ(client.activeTransfers(), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedAtMostFiveTimesAndOnlyToHttp) {
    // Builds a chain in which /hop1 to /hop6 each point to the next and /hop7 answers. Starting at
    // /hop2 takes five redirects and arrives; starting at /hop1 takes six and is one too many.
    for (int i = 1; i <= 6; ++i) {
        server.setResponse("GET", "/hop" + std::to_string(i),
                           {302, "", "text/plain", {{"Location", "/hop" + std::to_string(i + 1)}}});
    }
    server.setResponse("GET", "/hop7", {200, "arrived"});
    server.setResponse("GET", "/tofile",
                       {302, "", "text/plain", {{"Location", "file:///etc/passwd"}}});

    HttpRequest fiveHops = client.getText(server.url("/hop2"));
    HttpRequest sixHops = client.getText(server.url("/hop1"));
    HttpRequest toFile = client.getText(server.url("/tofile"));
    ASSERT_TRUE(finish(fiveHops));
    ASSERT_TRUE(finish(sixHops));
    ASSERT_TRUE(finish(toFile));

    EXPECT_EQ(fiveHops.text(), "arrived");
    // Too many redirects count as a connection error, although the server answered each step.
    EXPECT_EQ(sixHops.result(), HttpResult::ConnectionError);
    EXPECT_NE(sixHops.error(), "");
    EXPECT_EQ(sixHops.text(), "");
    EXPECT_NE(toFile.error(), "");
    EXPECT_EQ(toFile.text(), "");
}

TEST_F(HttpClientTest, NoTransferFollowsARedirectToAnythingButHttp) {
    const char* targets[] = {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x",
                             "dict://127.0.0.1/x", "scp://127.0.0.1/x", "data:text/plain,x"};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        server.setResponse("GET", "/away", {302, "", "text/plain", {{"Location", target}}});
        // Status 307 keeps the method and the body, so the form post is asked to repeat itself at
        // the new address, where a 302 could turn it into a GET.
        server.setResponse("POST", "/away", {307, "", "text/plain", {{"Location", target}}});
        MultipartForm form;
        form.addField("f", "v");
        // Text, bytes, texture, sound and form post are each tried, so that a kind of request set
        // up differently cannot escape the rule.
        HttpRequest requests[] = {
            client.getText(server.url("/away")),
            client.getBytes(server.url("/away")),
            client.getTexture(server.url("/away")),
            client.getAudioClip(server.url("/away"), AudioFormat::Unknown),
            client.postForm(server.url("/away"), form),
        };
        for (HttpRequest& request : requests) {
            ASSERT_TRUE(finish(request));
            EXPECT_EQ(request.result(), HttpResult::ConnectionError) << request.error();
            EXPECT_NE(request.error(), "");
            EXPECT_TRUE(request.data().empty());
        }
    }
}

TEST_F(HttpClientTest, AnUntrustedTlsPeerIsRefusedBeforeAnyRequest) {
    // A second server beside the one of the fixture, reached over TLS with a certificate that the
    // client has no reason to accept.
    TestHttpServer untrusted(TestHttpServer::Transport::UntrustedTls);
    untrusted.setResponse("GET", "/secret", {200, "must not be read"});
    // Makes sure that the address really is https; otherwise the refusal below would prove nothing
    // about certificates.
    ASSERT_EQ(untrusted.url("/secret").rfind("https://", 0), 0u);

    HttpRequest request = client.getText(untrusted.url("/secret"));
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_NE(request.error().find("certificate"), std::string::npos) << request.error();
    EXPECT_EQ(request.text(), "");
    // The handshake fails before the request goes out, so the server has counted none.
    EXPECT_EQ(untrusted.requestCount(), 0u);
}

// The same setup with a total time limit of 200 ms, short enough to wait for in a test.
class HttpClientTimeoutTest : public HttpClientTest {
  protected:
    HttpClientTimeoutTest() : HttpClientTest(limits()) {}
    // Static because it runs before the base class is built, when there is no object to call it
    // on.
    static HttpLimits limits() {
        HttpLimits l;
        l.totalTimeoutMs = 200;
        return l;
    }
};

TEST_F(HttpClientTimeoutTest, AnAnswerThatNeverComesEndsWithATimeout) {
    CannedResponse never{200, "late"};
    // The server accepts the request but keeps the answer back until releaseHeld.
    never.hold = true;
    server.setResponse("GET", "/never", never);

    HttpRequest request = client.getText(server.url("/never"));
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    // Leaving out the first letter matches both "Timeout" and "timeout".
    EXPECT_NE(request.error().find("imeout"), std::string::npos) << request.error();
    EXPECT_EQ(request.text(), "");
    // Lets the held answer go before the server is destroyed.
    server.releaseHeld();
}

// Text and textures are limited to 1000 bytes here, while the other limits keep their defaults.
// That difference lets one test show that each kind of request has its own limit.
class HttpClientCapTest : public HttpClientTest {
  protected:
    HttpClientCapTest() : HttpClientTest(limits()) {}
    static HttpLimits limits() {
        HttpLimits l;
        l.maxTextBytes = 1000;
        l.maxTextureBytes = 1000;
        return l;
    }
};

TEST_F(HttpClientCapTest, BodyOverTheCapFailsCleanlyWithOrWithoutLength) {
    const std::string big(5000, 'x');
    server.setResponse("GET", "/sized", {200, big});
    CannedResponse chunked{200, big};
    // The body goes out in pieces of 100 bytes with no total announced, so the client has to
    // count: ten pieces make exactly 1000, and the eleventh goes over.
    chunked.chunkSize = 100;
    server.setResponse("GET", "/chunked", chunked);
    // Exactly 1000 bytes, to show that the limit itself is still allowed.
    server.setResponse("GET", "/fits", {200, std::string(1000, 'y')});

    for (const char* path : {"/sized", "/chunked"}) {
        HttpRequest request = client.getText(server.url(path));
        ASSERT_TRUE(finish(request)) << path;
        EXPECT_EQ(request.result(), HttpResult::DataProcessingError) << path;
        EXPECT_NE(request.error().find("limit"), std::string::npos) << request.error();
        // The part received before the limit is dropped, so a caller cannot mistake a cut text for
        // a whole one.
        EXPECT_EQ(request.text(), "") << path;
    }
    HttpRequest texture = client.getTexture(server.url("/sized"));
    ASSERT_TRUE(finish(texture));
    // A texture request without a picture throws on access instead of returning null.
    EXPECT_THROW((void)texture.texture(), HttpContentError);

    // The bytes kind has its own, larger cap.
    HttpRequest bytes = client.getBytes(server.url("/sized"));
    HttpRequest fits = client.getText(server.url("/fits"));
    ASSERT_TRUE(finish(bytes));
    ASSERT_TRUE(finish(fits));
    EXPECT_EQ(bytes.data().size(), big.size());
    EXPECT_EQ(fits.text().size(), 1000u);
}

TEST_F(HttpClientTest, MultipartPostDeliversFieldsAndFilesIntact) {
    server.setResponse("POST", "/index.php?WSC/send_json_stats", {200, "stored"});
    std::vector<std::uint8_t> png(256);
    // Each byte value occurs once, including NUL, carriage return and line feed, so any treatment
    // of the file as text would show.
    for (int i = 0; i < 256; ++i)
        png[i] = static_cast<std::uint8_t>(i);
    // Escaped quotes, a letter outside ASCII, a line break and a line starting with two hyphens,
    // which is how a multipart separator begins. All of it has to come out as plain content.
    const std::string json =
        "{\"applicationID\":\"a\\\"b\", \"language\":\"Fran\u00e7ais\"}\r\n--x";

    MultipartForm form;
    form.addField("json_stats", json);
    form.addField("frameCount", "42");
    form.addFile("file", png, "screenShot.png", "image/png");
    HttpRequest request = client.postForm(server.url("/index.php?WSC/send_json_stats"), form);
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(request.result(), HttpResult::Success);
    EXPECT_EQ(request.text(), "stored");

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/index.php?WSC/send_json_stats");
    EXPECT_EQ(received[0].parts.size(), 3u);
    const auto* stats = received[0].part("json_stats");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->content, json);
    // An empty file name is what tells a plain field from a file.
    EXPECT_EQ(stats->fileName, "");
    ASSERT_NE(received[0].part("frameCount"), nullptr);
    EXPECT_EQ(received[0].part("frameCount")->content, "42");
    const auto* file = received[0].part("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName, "screenShot.png");
    EXPECT_EQ(file->contentType, "image/png");
    EXPECT_EQ(file->content, std::string(png.begin(), png.end()));

    // Names travel escaped; a type that would add a header line is refused before sending.
    MultipartForm hostile;
    // Both the field name and the file name contain a quote and a line break, either of which
    // could end the quoted name early inside the part's header.
    hostile.addFile("file\"\r\nX-Evil: 1", png, "a\"b\r\n.png", "image/png");
    HttpRequest escaped = client.postForm(server.url("/index.php?WSC/send_json_stats"), hostile);
    ASSERT_TRUE(finish(escaped));
    EXPECT_EQ(escaped.result(), HttpResult::Success);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(server.requests()[1].hasHeader("X-Evil"));
    // Still one part with its bytes intact, so the odd names did not disturb the structure of the
    // body.
    ASSERT_EQ(server.requests()[1].parts.size(), 1u);
    EXPECT_EQ(server.requests()[1].parts[0].content, std::string(png.begin(), png.end()));

    MultipartForm badType;
    badType.addFile("file", png, "a.png", "image/png\r\nX-Evil: 1");
    HttpRequest refused = client.postForm(server.url("/index.php?WSC/send_json_stats"), badType);
    EXPECT_TRUE(refused.isDone());
    EXPECT_NE(refused.error(), "");
    // The count is still two, so the request with the bad type did not reach the server.
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(HttpClientTest, TextureRequestsDecodeThePictureAndReportUndecodableBodies) {
    // Wider than high, with two opposite corners coloured, so that swapped sides or a flipped
    // picture would fail the checks. PNG is lossless, which allows exact comparison of the
    // colours.
    Texture2D source(3, 2);
    source.setPixel(0, 0, Color::red());
    source.setPixel(2, 1, Color::blue());
    const auto png = codec.encodePng(source);
    server.setResponse("GET", "/pic.png", {200, std::string(png.begin(), png.end()), "image/png"});
    server.setResponse("GET", "/page", {200, "<html></html>", "text/html"});
    server.setResponse("GET", "/gone.png", {404, "no", "text/plain"});

    HttpRequest picture = client.getTexture(server.url("/pic.png"));
    HttpRequest page = client.getTexture(server.url("/page"));
    HttpRequest gone = client.getTexture(server.url("/gone.png"));
    HttpRequest text = client.getText(server.url("/pic.png"));
    // Picture, non-picture, error status and text request run side by side; the order in which
    // they finish does not matter.
    for (const auto* r : {&picture, &page, &gone, &text})
        ASSERT_TRUE(finish(*r));

    const auto texture = picture.texture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->getPixel(0, 0), Color::red());
    EXPECT_EQ(texture->getPixel(2, 1), Color::blue());
    // The downloaded bytes stay available after decoding.
    EXPECT_EQ(picture.data().size(), png.size());

    // The transfer itself succeeded with status 200. Only the decoding failed, and that has a
    // result value of its own.
    EXPECT_EQ(page.result(), HttpResult::DataProcessingError);
    EXPECT_NE(page.error(), "");
    // Three ways to have no texture: a body that cannot be decoded, an error status, and a request
    // that did not ask for a picture.
    EXPECT_THROW((void)page.texture(), HttpContentError);
    EXPECT_THROW((void)gone.texture(), HttpContentError);
    EXPECT_THROW((void)text.texture(), HttpContentError);
}

// Decoder of sound files of the form "PCM8" + unsigned 8-bit mono samples at 8 kHz, recording
// what it was handed.
struct Pcm8Decoder {
    // Checks the four-byte tag, then turns each remaining byte into one float sample. On a bad tag
    // it fills in the error text and returns null, and that text is expected to turn up in the
    // request's error.
    std::shared_ptr<AudioClip> operator()(std::span<const std::uint8_t> bytes, AudioFormat format,
                                          const std::string& name, std::string& error) const {
        // The operator is const but may still append, because the vector sits behind a shared
        // pointer. Copies of the decoder share that vector, so the test can read the calls through
        // its own object.
        calls->push_back({format, std::this_thread::get_id() == mainThread});
        // The size is tested first, so that the four bytes exist when they are compared.
        if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "PCM8") {
            error = "not a PCM8 sound";
            return nullptr;
        }
        const auto samples = bytes.subspan(4);
        // One channel at 8000 samples per second, so the number of remaining bytes is the length
        // in samples.
        auto clip = AudioClip::create(name, static_cast<std::int64_t>(samples.size()), 1, 8000);
        std::vector<float> values;
        // Moves the middle value 128 to zero and scales to the range from -1 up to just under 1: 0
        // gives -1.0, 128 gives 0.0 and 255 gives about 0.992.
        for (const std::uint8_t sample : samples)
            values.push_back((static_cast<float>(sample) - 128.0f) / 128.0f);
        clip->setData(values);
        return clip;
    }

    // Taken when the decoder is built, so it has to be built on the thread that counts as the main
    // one.
    std::thread::id mainThread = std::this_thread::get_id();
    // Format and whether it ran on the main thread, per call; written by the decoding thread and
    // read once the requests are done.
    std::shared_ptr<std::vector<std::pair<AudioFormat, bool>>> calls =
        std::make_shared<std::vector<std::pair<AudioFormat, bool>>>();
};

TEST_F(HttpClientTest, AudioClipsAreDecodedOffTheMainThread) {
    // The length of 3 is needed because the last sample is a zero byte, at which a plain literal
    // would end.
    const std::string sound = std::string("PCM8") + std::string("\x80\xff\x00", 3);
    server.setResponse("GET", "/son.mp3", {200, sound, "audio/mpeg"});
    server.setResponse("GET", "/page", {200, "<html></html>", "text/html"});
    server.setResponse("GET", "/gone.mp3", {404, "no", "text/plain"});
    const Pcm8Decoder decoder;

    // Sent before the decoder is set, and it stays without a clip even though it may finish
    // afterwards. The same address is asked for again once the decoder is there.
    HttpRequest bytesOnly = client.getAudioClip(server.url("/son.mp3"), AudioFormat::Mpeg);
    client.setAudioClipDecoder(decoder);
    HttpRequest clip = client.getAudioClip(server.url("/son.mp3"), AudioFormat::Mpeg);
    HttpRequest page = client.getAudioClip(server.url("/page"), AudioFormat::Mpeg);
    HttpRequest gone = client.getAudioClip(server.url("/gone.mp3"), AudioFormat::Mpeg);
    HttpRequest text = client.getText(server.url("/son.mp3"));
    for (const auto* r : {&bytesOnly, &clip, &page, &gone, &text})
        ASSERT_TRUE(finish(*r));

    const auto decoded = clip.audioClip();
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->samples(), 3);
    EXPECT_EQ(decoded->frequency(), 8000);
    // The first sample is 0x80, which is 128 and becomes 0; the third is 0 and becomes -1.
    EXPECT_FLOAT_EQ(decoded->data()[0], 0.0f);
    EXPECT_FLOAT_EQ(decoded->data()[2], -1.0f);
    EXPECT_EQ(clip.audioFormat(), AudioFormat::Mpeg);
    EXPECT_EQ(clip.contentType(), "audio/mpeg");
    EXPECT_EQ(std::string(clip.data().begin(), clip.data().end()), sound);

    EXPECT_EQ(page.result(), HttpResult::DataProcessingError);
    // The decoder's own message is carried into the request's error.
    EXPECT_NE(page.error().find("not a PCM8 sound"), std::string::npos) << page.error();
    EXPECT_THROW((void)page.audioClip(), HttpContentError);
    // An error status, a request sent before the backend was set and a text request carry no
    // clip; only the two successful downloads reached the backend.
    EXPECT_THROW((void)gone.audioClip(), HttpContentError);
    EXPECT_THROW((void)bytesOnly.audioClip(), HttpContentError);
    EXPECT_EQ(bytesOnly.data().size(), sound.size());
    EXPECT_THROW((void)text.audioClip(), HttpContentError);
    // Two calls, for the sound and for the page, both with the Mpeg format and both marked as not
    // on the main thread. The page counts too: it downloaded well and failed only in the decoder.
    const std::vector<std::pair<AudioFormat, bool>> offTheMainThread(2, {AudioFormat::Mpeg, false});
    EXPECT_EQ(*decoder.calls, offTheMainThread);
}

TEST_F(HttpClientTest, ProgressIsReadableWhileTheBodyArrives) {
    CannedResponse slow{200, std::string(10000, 'p'), "application/octet-stream"};
    // The server stops after 2500 of 10000 bytes, which pins the progress at 0.25 until the
    // release.
    slow.holdAfterBytes = 2500;
    server.setResponse("GET", "/slow", slow);

    HttpRequest request = client.getBytes(server.url("/slow"));
    EXPECT_LE(request.downloadProgress(), 0.25f);  // never ahead of what arrived
    // The first 2500 bytes may arrive in more than one read.
    ASSERT_TRUE(drainUntil(queue, [&] { return request.downloadProgress() >= 0.24f; }));
    // A quarter of the body is there, yet the request is not finished while the rest is held.
    EXPECT_FALSE(request.isDone());
    EXPECT_NEAR(request.downloadProgress(), 0.25f, 0.01f);

    server.releaseHeld();
    ASSERT_TRUE(finish(request));
    EXPECT_FLOAT_EQ(request.downloadProgress(), 1.0f);
    EXPECT_EQ(request.data().size(), 10000u);
}

TEST_F(HttpClientTest, DestroyingOrAbortingARequestCancelsItsTransfer) {
    CannedResponse held{200, "late"};
    held.hold = true;
    server.setResponse("GET", "/held", held);

    // Held by pointer so that the request can be destroyed at a chosen moment, in the middle of
    // the test.
    auto dropped = std::make_unique<HttpRequest>(client.getText(server.url("/held")));
    HttpRequest aborted = client.getText(server.url("/held"));
    // Waits until the server holds both requests, so that the cancelling below meets running
    // transfers and not ones still waiting to start.
    ASSERT_TRUE(server.waitForHeld(2));
    dropped.reset();
    aborted.abort();
    // Aborting finishes the request at once, without draining the queue.
    EXPECT_TRUE(aborted.isDone());
    EXPECT_EQ(aborted.error(), "Request aborted");
    // The transfers themselves end a little later than the requests, so the count is awaited
    // instead of checked directly.
    ASSERT_TRUE(drainUntil(queue, [&] { return client.activeTransfers() == 0; }));

    server.releaseHeld();
    // A new request to the same address shows that the client still works after the two
    // cancellations.
    HttpRequest after = client.getText(server.url("/held"));
    ASSERT_TRUE(finish(after));
    EXPECT_EQ(after.text(), "late");
    // The late answer must not overwrite the state that the abort has set.
    EXPECT_EQ(aborted.error(), "Request aborted");
    EXPECT_EQ(aborted.text(), "");
}

TEST_F(HttpClientTest, TwoHundredConcurrentRequestsAllComplete) {
    for (int i = 0; i < 200; ++i) {
        server.setResponse("GET", "/item/" + std::to_string(i), {200, "body " + std::to_string(i)});
    }
    // The vector grows while earlier requests are running, so a request has to stay connected to
    // its transfer when it changes its place in memory.
    std::vector<HttpRequest> requests;
    for (int i = 0; i < 200; ++i)
        requests.push_back(client.getText(server.url("/item/" + std::to_string(i))));

    ASSERT_TRUE(drainUntil(queue, [&] {
        return std::all_of(requests.begin(), requests.end(),
                           [](const HttpRequest& r) { return r.isDone(); });
    }));
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(requests[i].text(), "body " + std::to_string(i));
    }
    EXPECT_EQ(client.activeTransfers(), 0u);
    EXPECT_EQ(server.requestCount(), 200u);
    // No completion is left over in the queue once each request is done.
    EXPECT_EQ(queue.pending(), 0u);
}

// Requests sent from several threads at once, while answers come in: a request sent while the
// transfer thread holds the transfers waits for it and is not lost.
TEST_F(HttpClientTest, RequestsSentFromSeveralThreadsAtOnceAllComplete) {
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    for (int i = 0; i < kThreads * kEach; ++i) {
        server.setResponse("GET", "/item/" + std::to_string(i), {200, "body " + std::to_string(i)});
    }
    // Sized before the threads start. Each thread appends only to its own inner vector, so the
    // senders need no lock among themselves.
    std::vector<std::vector<HttpRequest>> sent(kThreads);
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value, because the loop changes it while the thread is running.
        senders.emplace_back([&, t] {
            // Each thread sends its own block of numbers: thread 1 sends 50 to 99.
            for (int i = t * kEach; i < (t + 1) * kEach; ++i)
                sent[t].push_back(client.getText(server.url("/item/" + std::to_string(i))));
        });
    }
    for (auto& sender : senders)
        sender.join();

    // The queue is drained here only after the senders have joined, so the inner vectors no longer
    // change while they are read.
    ASSERT_TRUE(drainUntil(queue, [&] {
        return std::all_of(sent.begin(), sent.end(), [](const std::vector<HttpRequest>& some) {
            return std::all_of(some.begin(), some.end(),
                               [](const HttpRequest& r) { return r.isDone(); });
        });
    }));
    // The position gives the number back: thread 2, request 3 expects "body 103".
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(sent[t][i].text(), "body " + std::to_string(t * kEach + i));
    }
    EXPECT_EQ(client.activeTransfers(), 0u);
    EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(kThreads * kEach));
}

// Builds its own objects instead of using the fixture, because the client has to be destroyed
// while the queue, the server and the request live on.
TEST(HttpClientShutdown, RequestsStillRunningEndWithAnErrorWhenTheClientGoes) {
    TestHttpServer server;
    CannedResponse held{200, "never"};
    held.hold = true;
    server.setResponse("GET", "/held", held);
    MainThreadQueue queue;
    PngJpegImageCodec codec;
    auto client = std::make_unique<CurlHttpClient>(queue, codec);

    HttpRequest request = client->getText(server.url("/held"));
    // The request has to be under way at the server; otherwise the shutdown would not meet a
    // running transfer.
    ASSERT_TRUE(server.waitForHeld(1));
    // Destroying the client comes first and the drain second, so an ending that was posted during
    // shutdown is still delivered.
    client.reset();
    queue.drain();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.result(), HttpResult::ConnectionError);
    EXPECT_EQ(request.text(), "");
    server.releaseHeld();
}

// While the main thread waits for its queue it reads the answers itself; what other threads
// post meanwhile (a decoded picture, a worker's result) still ends the wait at once.
TEST_F(HttpClientTest, AWaitOnTheQueueEndsForAnAnswerAndForAPostFromAnotherThread) {
    CannedResponse held{200, "late"};
    held.hold = true;
    server.setResponse("GET", "/held", held);
    HttpRequest request = client.getText(server.url("/held"));
    ASSERT_TRUE(server.waitForHeld(1));

    // False means that the 30 ms ran out with nothing posted.
    EXPECT_FALSE(queue.waitForPending(std::chrono::milliseconds(30)))
        << "a silent transfer does not end the wait before its time";
    const auto began = std::chrono::steady_clock::now();
    // The posted task is empty; its arrival alone has to end the wait.
    std::thread poster([this] { queue.post([] {}); });
    EXPECT_TRUE(queue.waitForPending(std::chrono::seconds(30)));
    // The bound of 20 seconds lies well below the 30 seconds of the wait, so a wait that ran its
    // full time would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20))
        << "the post woke the waiting thread";
    poster.join();
    // Exactly one task, the empty one: the held request has contributed nothing yet.
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_FALSE(request.isDone());

    server.releaseHeld();
    // With the answer released, the same kind of wait now ends because of the transfer. The drain
    // that follows is what marks the request as done.
    EXPECT_TRUE(queue.waitForPending(std::chrono::seconds(30)));
    queue.drain();
    EXPECT_TRUE(request.isDone());
    EXPECT_EQ(request.text(), "late");
}

// Only one client reads its answers on the waiting thread; a second one on the same queue
// delivers from its own thread, and both are heard.
TEST_F(HttpClientTest, TwoClientsOnOneQueueBothDeliver) {
    server.setResponse("GET", "/a", {200, "first"});
    server.setResponse("GET", "/b", {200, "second"});
    // Local to the test, so this client is destroyed before the fixture's queue and codec, which
    // it was given.
    CurlHttpClient other(queue, codec);
    HttpRequest a = client.getText(server.url("/a"));
    HttpRequest b = other.getText(server.url("/b"));
    // Both clients post to the same queue, so draining it for one request may complete the other
    // as well.
    ASSERT_TRUE(finish(a));
    ASSERT_TRUE(finish(b));
    EXPECT_EQ(a.text(), "first");
    EXPECT_EQ(b.text(), "second");
}

}  // namespace
}  // namespace korvel
