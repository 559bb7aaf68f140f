/*
 * Tests the daemon's /api/models answer: it turns a GET query or a POST JSON body into a provider,
 * key and endpoint, asks that provider's model listing through a spawned curl, and keeps only chat
 * models together with a recommended name. The ModelsApi fixture starts a FakeHttpServer first and
 * then a Daemon whose stored settings and environment point both providers' built-in addresses at
 * it, so each test scripts the fake's replies and inspects the request it recorded last. Further
 * tests check the address rule directly and through the daemon: local, link-local and multicast
 * hosts, other schemes, control characters, names that resolve to loopback and redirects are never
 * asked, and curl inherits only the standard streams.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "api/listing_address.h"
#include "api/models_api.h"
#include "runner/runner_harness.h"
#include "support/fake_http_server.h"
#include "support/required_suites.h"

namespace zanli::test {
namespace {

using nlohmann::json;

// Traced from the cases: hex digits match in either case ("%41%4a%4A" gives "AJJ"), '+' stays a
// plus, an escape with no hex digits after it is dropped ("%zzok" gives "ok"), a single trailing
// digit is still taken ("x%4"), a lone '%' vanishes, and "%e9" comes out as the two UTF-8 bytes of
// U+00E9.
TEST(ModelsQuery, DecodesValuesTheWayThePageSendsThem) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"http%3A%2F%2Fh%2Fv1%2F", "http://h/v1/"},
      {"a+b", "a+b"},
      {"%41%4a%4A", "AJJ"},
      {"%zzok", "ok"},
      {"x%4", "x\x04"},
      {"x%", "x"},
      {"%e9", "\xc3\xa9"},  // the character U+00E9, not the byte
      {"%", ""},
  };
  for (const auto& [raw, decoded] : cases) {
    EXPECT_EQ(runner::decode_query_value(raw), decoded) << raw;
  }
  // The later provider wins (openai over gemini), a bare "api_key" with no '=' is overridden by
  // the next one and decoded to "k y", and "endpoint%3D" is not the endpoint key, so endpoint
  // keeps "a".
  const auto inputs = runner::models_inputs_from_query(
      "provider=gemini&endpoint=a&provider=openai&api_key&api_key=k%20y&other=1&endpoint%3D=x");
  EXPECT_EQ(inputs.provider, "openai");
  EXPECT_EQ(inputs.api_key, "k y");
  EXPECT_EQ(inputs.endpoint, "a");
}

class ModelsApi : public ::testing::Test {
 protected:
  ModelsApi() {
    Daemon::Setup setup;
    // The stored gemini_key differs from the legacy api_key so the listing test can tell which one
    // is sent; openai_key is empty so the OpenAI test can check that no Authorization header goes
    // out.
    setup.settings_text = R"({"provider":"gemini","gemini_key":"AIzaSySTORED","openai_key":"",)"
                          R"("api_key":"AIzaSyLEGACY","endpoint":")" +
                          service_.base_url() + R"(/v1beta/openai"})";
    // Both built-in roots point at the fake service; the OpenAI one carries "/v1", so its listing
    // arrives as /v1/models.
    setup.env = {{"ZANLI_GEMINI_API_ROOT", service_.base_url()},
                 {"ZANLI_OPENAI_BASE_URL", service_.base_url() + "/v1"}};
    // service_ is declared before daemon_, so the fake service is up before the daemon reads these
    // addresses, and the daemon is destroyed before the service it talks to.
    daemon_ = std::make_unique<Daemon>(setup);
  }

  // Reads back() of the recorded requests, so callers use it only after the daemon has asked the
  // service at least once.
  RecordedRequest last_listing() const { return service_.requests().back(); }

  FakeHttpServer service_;
  std::unique_ptr<Daemon> daemon_;
};

// Gemini is listed through its native listing, whose entries say which methods each model
// supports; here Google has retired the three built-in names.
TEST_F(ModelsApi, ListsGeminiNativelyWithTheStoredKeyAndProposesAListedModel) {
  // Only entries whose supportedGenerationMethods include generateContent are expected back:
  // gemini-4.1-pro, gemini-4.1-flash and gemma-3-27b-it, in listing order, with the "models/"
  // prefix stripped, while the embedding, live, aqa and veo entries are dropped.
  service_.on(
      "/v1beta/models",
      scripted(200, R"({"models":[{"name":"models/embedding-gecko-001","version":"001",)"
                    R"("supportedGenerationMethods":["embedText","countTextTokens"]},)"
                    R"({"name":"models/gemini-4.1-pro","version":"4.1",)"
                    R"("supportedGenerationMethods":["generateContent","countTokens"]},)"
                    R"({"name":"models/gemini-4.1-flash","version":"001","displayName":)"
                    R"("Gemini 4.1 Flash","inputTokenLimit":1048576,"outputTokenLimit":65536,)"
                    R"("supportedGenerationMethods":["generateContent","countTokens",)"
                    R"("createCachedContent","batchGenerateContent"]},)"
                    R"({"name":"models/gemini-4.1-flash-live-001",)"
                    R"("supportedGenerationMethods":["bidiGenerateContent"]},)"
                    R"({"name":"models/aqa","supportedGenerationMethods":["generateAnswer"]},)"
                    R"({"name":"models/veo-3.0-generate-001",)"
                    R"("supportedGenerationMethods":["predictLongRunning"]},)"
                    R"({"name":"models/gemma-3-27b-it",)"
                    R"("supportedGenerationMethods":["generateContent","countTokens"]}]})"));
  const Reply reply = daemon_->get("/api/models");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  // nlohmann::json writes object keys in sorted order, which is why the expected text runs count,
  // endpoint, models, provider, recommended; the endpoint echoed is the stored one.
  EXPECT_EQ(reply.body,
            R"({"count":3,"endpoint":")" + service_.base_url() +
                R"(/v1beta/openai","models":["gemini-4.1-pro","gemini-4.1-flash",)"
                R"("gemma-3-27b-it"],"provider":"gemini","recommended":"gemini-4.1-flash"})");
  EXPECT_EQ(last_listing().method, "GET");
  EXPECT_EQ(last_listing().path(), "/v1beta/models");
  // The Gemini listing sends the key in x-goog-api-key and must not add an Authorization header as
  // well.
  EXPECT_EQ(last_listing().header("x-goog-api-key"), "AIzaSySTORED");
  EXPECT_FALSE(last_listing().headers.count("authorization"));
}

TEST_F(ModelsApi, OpenAiWithoutAnOpenAiKeySendsNoAuthorization) {
  service_.on("/v1/models", scripted(200, R"({"data":[{"id":"gpt-4o"}]})"));
  // The provider is echoed as written ("OpenAI") yet still selects the OpenAI listing, and the
  // recommendation stays gpt-4o-mini although the listing holds only gpt-4o.
  const json answer = json::parse(daemon_->get("/api/models?provider=OpenAI").body);
  EXPECT_EQ(answer["provider"], "OpenAI");
  EXPECT_EQ(answer["endpoint"], service_.base_url() + "/v1");
  EXPECT_EQ(answer["recommended"], "gpt-4o-mini");
  EXPECT_EQ(answer["models"], json::array({"gpt-4o"}));
  EXPECT_EQ(last_listing().path(), "/v1/models");
  EXPECT_FALSE(last_listing().headers.count("authorization"));
}

TEST_F(ModelsApi, TrailingSlashesAndEncodingsGiveTheSameAddress) {
  // The catch-all route answers every path with a native-style listing, so only the asked target
  // and the Authorization header differ between the spellings below.
  service_.on("/", scripted(200, R"({"models":[{"name":"models/gemini-3.5-flash-lite"}]})"), true);
  // The built-in OpenAI address, which the test points at the fake service.
  const std::string base = service_.base_url() + "/v1";
  // Each spelling is placed raw in the query, so the daemon decodes it once: "%2F%2F" turns into
  // trailing slashes, "%20" into surrounding spaces and the last one into a full URL ending in a
  // lowercase "%2f"; every one must reduce to base.
  for (const std::string& endpoint :
       {base, base + "/", base + "%2F%2F", "%20" + base + "/%20",
        "http%3A%2F%2F127.0.0.1%3A" + std::to_string(service_.port()) + "/v1%2f"}) {
    const json answer =
        json::parse(daemon_->get("/api/models?api_key=typed&endpoint=" + endpoint).body);
    EXPECT_EQ(answer["endpoint"], base) << endpoint;
    EXPECT_EQ(answer["recommended"], "gemini-3.5-flash-lite");
    EXPECT_EQ(last_listing().target, "/v1/models") << endpoint;
    EXPECT_EQ(last_listing().header("authorization"), "Bearer typed");
  }
}

TEST_F(ModelsApi, OffersOnlyModelsThatCanChatFromEveryPage) {
  // Gemini's native listing form, two pages; OpenAI's, with every kind of model.
  service_.on("/v1beta/models", [](const RecordedRequest& request) {
    // The fake tells the two pages apart by whether the query carries a pageToken.
    if (request.query().find("pageToken") == std::string::npos) {
      return scripted(200, R"({"models":[{"name":"models/gemini-3.7-flash",)"
                           R"("supportedGenerationMethods":["generateContent","countTokens"]},)"
                           R"({"name":"models/text-embedding-004",)"
                           R"("supportedGenerationMethods":["embedContent"]}],)"
                           R"("nextPageToken":"page 2/+"})");
    }
    return scripted(200, R"({"models":[{"name":"models/gemini-3.5-flash-lite",)"
                         R"("supportedGenerationMethods":["generateContent"]}]})");
  });
  service_.on("/v1/models",
              scripted(200, R"({"object":"list","data":[{"id":"gpt-4o-mini"},)"
                            R"({"id":"text-embedding-3-small"},{"id":"whisper-1"},{"id":"tts-1"},)"
                            R"({"id":"gpt-4o-transcribe"},{"id":"gpt-4o-realtime-preview"},)"
                            R"({"id":"dall-e-3"},{"id":"gpt-image-1"},)"
                            R"({"id":"omni-moderation-latest"},{"id":"gpt-4o-mini-tts"},)"
                            R"({"id":"gpt-audio"},{"id":"o4-mini"},{"id":"davinci-002"},)"
                            R"({"id":"gpt-3.5-turbo-instruct"},{"id":"o3-pro"},)"
                            R"({"id":"o4-mini-deep-research"},{"id":"codex-mini-latest"},)"
                            R"({"id":"computer-use-preview"},{"id":"sora-2"},)"
                            R"({"id":"gpt-4o-search-preview"}]})"));

  const json native = json::parse(daemon_->get("/api/models").body);
  // Both pages are merged in order and the embedding model from page one is left out.
  EXPECT_EQ(native["models"], json::array({"gemini-3.7-flash", "gemini-3.5-flash-lite"}));
  // The next-page request keeps pageSize=1000 and percent-encodes the token "page 2/+" as
  // "page%202%2F%2B", so the space, slash and plus reach the service intact.
  EXPECT_EQ(last_listing().target, "/v1beta/models?pageSize=1000&pageToken=page%202%2F%2B");
  EXPECT_EQ(last_listing().header("x-goog-api-key"), "AIzaSySTORED");
  // Of the twenty OpenAI ids only three are expected to remain, which shows the filter drops the
  // embedding, audio, image, moderation, completion and research models.
  const json openai = json::parse(daemon_->get("/api/models?provider=openai&api_key=k").body);
  // Search models stay: the app sends them without a temperature.
  EXPECT_EQ(openai["models"], json::array({"gpt-4o-mini", "o4-mini", "gpt-4o-search-preview"}));
}

// By these cases, http and https hosts on private networks are allowed, while loopback in every
// spelling (short, decimal, hex, userinfo before it, IPv4-mapped IPv6), localhost and its
// subdomains, unspecified, link-local and multicast addresses, other or missing schemes, an empty
// host and any NUL, CR, LF or tab are refused.
TEST(ListingAddress, OnlyOutsideHttpAddressesMayBeNamed) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"https://api.example.com/v1", true},
      {"HTTP://Example.com:8080", true},
      {"http://192.168.1.5:8080/v1", true},
      {"http://user@example.com/v1", true},
      {"http://10.0.0.8", true},
      {"http://127.0.0.1:8080/v1", false},
      {"http://127.1/v1", false},
      {"http://2130706433/", false},
      {"http://0x7f.0.0.1/", false},
      {"http://user:pw@127.0.0.1/", false},
      {"http://localhost/v1", false},
      {"http://LOCALHOST./v1", false},
      {"http://api.localhost/v1", false},
      {"http://0.0.0.0:4549", false},
      {"http://169.254.169.254/latest", false},
      {"http://224.0.0.1/", false},
      {"http://[::1]:8080/v1", false},
      {"http://[::]/", false},
      {"http://[fe80::1%25eth0]/", false},
      {"http://[ff02::1]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"gopher://example.com/", false},
      {"example.com/v1", false},
      {"http://", false},
      {"", false},
      {std::string("http://127.0.0.1:80") + '\0' + "@example.com/v1", false},
      {"http://example.com/v1\r\n", false},
      {"http://example.com/\tv1", false},
  };
  // Streaming url in the failure message keeps the embedded NUL, so the failing case stays
  // identifiable.
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(runner::is_listing_address_allowed(url), allowed) << url;
  }
}

// The stranger stands in for any other service on the console; each of its spellings is tried both
// as a query value and as a POST body with a trailing slash.
TEST_F(ModelsApi, AnEndpointOnTheConsoleItselfIsNeverAsked) {
  FakeHttpServer stranger;
  stranger.on("/", scripted(200, R"({"data":[{"id":"x"}]})"), true);
  const std::string port = std::to_string(stranger.port());
  for (const std::string& endpoint : {stranger.base_url(), "http://localhost:" + port,
                                      "http://127.1:" + port, "http://0.0.0.0:" + port + "/v1"}) {
    const json asked = json::parse(daemon_->get("/api/models?api_key=k&endpoint=" + endpoint).body);
    EXPECT_EQ(asked["count"], 0) << endpoint;
    EXPECT_EQ(asked["models"], json::array()) << endpoint;
    const json posted =
        json::parse(daemon_->post("/api/models", json{{"endpoint", endpoint + "/"}}.dump()).body);
    EXPECT_EQ(posted["count"], 0) << endpoint;
  }
  // The built-in service is not asked either, so a refused endpoint does not fall back to the
  // default address.
  EXPECT_EQ(stranger.request_count(), 0u);
  EXPECT_EQ(service_.request_count(), 0u);
  // The refusal is logged, which tells it apart from a listing that simply failed.
  EXPECT_NE(daemon_->program().output().find("[Runner] Refused to list models"), std::string::npos);
}

TEST_F(ModelsApi, PostTakesItsInputsFromTheJsonBody) {
  service_.on("/", scripted(200, R"({"data":[{"id":"gemini-3.8-flash"}]})"), true);
  // A non-string endpoint (7) is ignored, so the OpenAI listing goes to the built-in /v1 address
  // with the posted key as a Bearer token.
  json answer = json::parse(
      daemon_->post("/api/models", R"({"provider":"openai","api_key":"sk-x","endpoint":7})").body);
  EXPECT_EQ(answer["provider"], "openai");
  EXPECT_EQ(last_listing().path(), "/v1/models");
  EXPECT_EQ(last_listing().header("authorization"), "Bearer sk-x");

  // Not JSON: as if nothing was asked.
  answer = json::parse(daemon_->post("/api/models", "provider=openai").body);
  // A body that is not JSON carries no inputs, so the stored provider and stored Gemini key are
  // used, and the recommendation is the built-in one a failed listing also gets.
  EXPECT_EQ(answer["provider"], "gemini");
  EXPECT_EQ(answer["recommended"], "gemini-3.8-flash");
  EXPECT_EQ(last_listing().header("x-goog-api-key"), "AIzaSySTORED");

  // Another method asks nothing either, even with a query.
  answer = json::parse(send_request(daemon_->port(), "PUT", "/api/models?provider=openai").body);
  EXPECT_EQ(answer["provider"], "gemini");
}

TEST_F(ModelsApi, AFailedListingIsAnEmptyList) {
  // An HTML reply cannot be parsed as a listing, so the answer carries an empty list with the
  // stored endpoint and the built-in recommendation.
  service_.on("/", scripted(200, "<html>oops</html>", "text/html"));
  EXPECT_EQ(
      daemon_->get("/api/models").body,
      R"({"count":0,"endpoint":")" + service_.base_url() +
          R"(/v1beta/openai","models":[],"provider":"gemini","recommended":"gemini-3.8-flash"})");
  // Both the port-1 loopback address and a file URL end as an empty list instead of an error.
  const json unreachable =
      json::parse(daemon_->get("/api/models?api_key=k&endpoint=http://127.0.0.1:1/v1").body);
  EXPECT_EQ(unreachable["count"], 0);
  EXPECT_EQ(unreachable["models"], json::array());
  const json local_file =
      json::parse(daemon_->get("/api/models?api_key=k&endpoint=file:///etc").body);
  EXPECT_EQ(local_file["count"], 0);
}

// The listing's curl, started while the daemon holds its listening socket and the phone's
// connection, gets standard input, output and error and nothing else.
TEST_F(ModelsApi, CurlOfAListingInheritsOnlyTheStandardStreams) {
  // The three-second delay keeps curl running long enough for its descriptors to be inspected.
  service_.on("/v1beta/models",
              scripted(200, R"({"models":[]})", "application/json", std::chrono::seconds(3)));
  std::thread phone([this] { daemon_->get("/api/models"); });
  // Once the fake has received the request, the curl that sent it is still alive and waiting for
  // the delayed reply.
  ASSERT_TRUE(service_.wait_for_requests(1, std::chrono::seconds(30)));
  // The phone's connection is open without close-on-exec (the HTTP library's choice), so only
  // the spawn's own closing keeps it from curl.
  EXPECT_NE(inheritable_descriptors(daemon_->program().pid()), std::vector<std::string>{});
  const auto curls = child_processes(daemon_->program().pid(), "curl");
  ASSERT_EQ(curls.size(), 1u);
  // Beyond 0, 1 and 2 curl holds only what it opened itself (its connection); nothing of the
  // parent's, which holds sockets, pipes and files of its own at this moment.
  EXPECT_EQ(inherited_descriptors(curls[0], daemon_->program().pid()), std::vector<std::string>{});
  // The join returns once the delayed reply has reached the phone thread.
  phone.join();
}

}  // namespace
}  // namespace zanli::test

namespace zanli::test {
namespace {

// Whether name resolves, and only to loopback addresses.
bool resolves_to_loopback(const std::string& name) {
  addrinfo hints{};
  // Asking for stream sockets alone keeps each address to a single entry instead of one per socket
  // type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A name that does not resolve counts as not loopback.
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  bool loopback = true;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      loopback = loopback && (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      // Any family other than IPv4 and IPv6 makes the result false, and an IPv6 entry must be ::1.
      loopback = loopback && entry->ai_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
  }
  ::freeaddrinfo(found);
  return loopback;
}

// A name is no way around the local refusal: it is resolved once, every address is checked, and
// a name that reaches the console itself is not asked.
TEST_F(ModelsApi, AHostNameThatResolvesToTheConsoleIsNeverAsked) {
  char host[256] = {};
  // The buffer is zeroed and gethostname is given one byte less, so the name stays NUL-terminated
  // even if it is truncated.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  // The machine's own name usually resolves to loopback through /etc/hosts; in a container it
  // names the container's address, and Debian's /etc/hosts names ::1 "ip6-localhost".
  std::string name;
  for (const std::string& candidate :
       {std::string(host), std::string("ip6-localhost"), std::string("ip6-loopback")}) {
    if (resolves_to_loopback(candidate)) {
      name = candidate;
      break;
    }
  }
  if (name.empty()) ZANLI_SKIP_UNLESS_REQUIRED("no host name here resolves to loopback only");

  FakeHttpServer stranger;
  stranger.on("/", scripted(200, R"({"data":[{"id":"x"}]})"), true);
  // The daemon has to resolve this name itself and refuse it because every address it yields is
  // loopback.
  const std::string endpoint = "http://" + name + ":" + std::to_string(stranger.port()) + "/v1";
  const json asked = json::parse(daemon_->get("/api/models?api_key=k&endpoint=" + endpoint).body);
  EXPECT_EQ(asked["count"], 0);
  EXPECT_EQ(stranger.request_count(), 0u);
}

// A service that answers with a redirect does not get the request taken elsewhere: the target
// was never checked.
TEST_F(ModelsApi, ARedirectIsNotFollowed) {
  FakeHttpServer inside;
  inside.on("/", scripted(200, R"({"data":[{"id":"from-inside"}]})"), true);
  // The 302 points at a second fake server; following it would take the listing to an address that
  // was never checked.
  ScriptedResponse moved = scripted(302, "");
  moved.headers = {{"Location", inside.base_url() + "/v1/models"}};
  service_.on("/v1/models", moved, true);
  const json answer =
      json::parse(daemon_->post("/api/models", R"({"provider":"openai","api_key":"sk-x"})").body);
  EXPECT_EQ(answer["count"], 0);
  EXPECT_EQ(inside.request_count(), 0u);
}

}  // namespace
}  // namespace zanli::test

namespace zanli::test {
namespace {

// A control character must not split the address that is checked from the one curl asks: with
// a NUL, the check would see the host after it while curl stopped before it. Every request
// curl makes goes through a proxy on loopback here, so whatever it would ask is seen, and
// nothing leaves the machine.
TEST(ModelsControlCharacters, AnEndpointWithAControlCharacterIsNeverAsked) {
  FakeHttpServer proxy;
  // The empty route with the trailing true answers whatever a proxied request asks, so any request
  // curl made would be counted here.
  proxy.on("", scripted(200, R"({"data":[{"id":"from-the-console"}]})"), true);
  Daemon::Setup setup;
  // An empty no_proxy keeps loopback from being exempted, so even a request to the proxy's own
  // address goes through it.
  setup.env = {{"http_proxy", proxy.base_url()}, {"no_proxy", ""}};
  Daemon daemon(setup);
  const std::string loopback = "http://127.0.0.1:" + std::to_string(proxy.port());

  // Decoded from the query these are NUL, CR LF, LF, CR, tab, 0x1f and DEL, each placed between
  // the proxy's loopback address and an "@" followed by a documentation-range host.
  for (const char* code : {"%00", "%0d%0a", "%0a", "%0d", "%09", "%1f", "%7f"}) {
    const json asked =
        json::parse(daemon.get("/api/models?endpoint=" + loopback + code + "@192.0.2.1/v1").body);
    EXPECT_EQ(asked["models"], json::array()) << code;
  }
  // The doubled backslashes put JSON escapes into the body text, so the daemon's JSON parser
  // produces the NUL, CR LF and DEL characters.
  for (const char* code : {"\\u0000", "\\r\\n", "\\u007f"}) {
    const json posted = json::parse(
        daemon.post("/api/models", R"({"endpoint":")" + loopback + code + R"(@192.0.2.1/v1"})")
            .body);
    EXPECT_EQ(posted["models"], json::array()) << code;
  }
  EXPECT_EQ(proxy.request_count(), 0u);
  // No curl child is found, so no listing was attempted for any of these endpoints.
  EXPECT_EQ(child_processes(daemon.program().pid(), "curl"), std::vector<pid_t>{});
}

}  // namespace
}  // namespace zanli::test
