/*
 * Sends HTTP requests through libcurl on one engine that all sessions share. Session::start()
 * checks the request, builds a Transfer, sets its curl options and hands it to the engine. From
 * then on curl calls back for body chunks, header lines, sockets and answer bytes, and those
 * callbacks leave their findings in the Transfer. At the end finish() turns curl's code and these
 * findings into one Result for the caller. A Transfer holds its session's state by shared_ptr, so
 * settings and cookies last as long as something still uses them.
 */
#include <varkel_utils/net/request.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include <boost/beast/http/status.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include <varkel_utils/net/request_rules.hpp>

#include "net/engine.hpp"

namespace varkel_utils::net::request {

namespace {

// Idle connections kept for reuse across every session.
constexpr long kIdleConnections = 16;
// Where the system's trust store keeps its hashed certificates: read beside an extra
// authority, which would otherwise replace the default bundle.
constexpr const char* kSystemCaPath = "/etc/ssl/certs";

engine::Engine& shared_engine() {
  static engine::Engine instance(kIdleConnections);
  return instance;
}

// Folds only A to Z, so the outcome does not depend on the locale; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The back also loses CR and LF, because curl hands over a header line with its line ending still
// attached.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// A line break would let a value begin a header line of its own, and a NUL would cut the text
// short where it goes to curl as a C string.
bool header_safe(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The characters HTTP allows in a token, which is the form of methods and header names.
bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Bytes handed out in chunks of kChunkBytes; `sent` grows by a whole chunk when its first
// byte is taken.
struct ChunkStream {
  std::shared_ptr<const Bytes> bytes;
  std::shared_ptr<const varkel_base::file::ReadableFile> file;
  // Next byte to hand out. chunk_end is the end of the chunk already counted in `sent`, so offset
  // never passes chunk_end, and chunk_end never passes size().
  std::size_t offset = 0;
  std::size_t chunk_end = 0;
  // Points at the Transfer's counter, which the streams of all its parts add to.
  std::uint64_t* sent = nullptr;
  std::uint64_t total = 0;
  const Progress* progress = nullptr;

  [[nodiscard]] std::size_t size() const {
    if (file) return static_cast<std::size_t>(file->size());
    return bytes ? bytes->size() : 0;
  }

  // Returns 0 at the end of the body, which is how curl learns that it is complete. For a body of
  // kChunkBytes + 10 bytes the first call adds kChunkBytes to `sent`, later calls inside that
  // chunk add nothing, and the call that starts at kChunkBytes adds the last 10. Progress is thus
  // reported when a chunk is begun, not when it has left.
  std::size_t read(char* out, std::size_t room) {
    const std::size_t size = this->size();
    if (offset == size) return 0;
    if (offset == chunk_end) {
      chunk_end = std::min(size, offset + kChunkBytes);
      *sent += chunk_end - offset;
      if (*progress) (*progress)(*sent, total);
    }
    // Stops at the chunk's end even if curl has more room, so that the next chunk is counted by a
    // call of its own; curl simply asks again.
    std::size_t n = std::min(room, chunk_end - offset);
    if (file) {
      const auto read = file->read_at(offset, std::span(reinterpret_cast<std::uint8_t*>(out), n));
      // The length was declared: a file that shrank or cannot be read ends the transfer.
      if (!read || *read == 0) return CURL_READFUNC_ABORT;
      n = *read;
    } else {
      std::memcpy(out, bytes->data() + offset, n);
    }
    offset += n;
    return n;
  }
};

std::size_t read_chunks(char* out, std::size_t size, std::size_t count, void* user) {
  return static_cast<ChunkStream*>(user)->read(out, size * count);
}

// Lets curl send a body again, for instance when a reused connection turns out to be dead. What
// this stream has added to `sent` is exactly chunk_end, so taking that away undoes its own share
// and leaves the shares of other parts alone.
int seek_chunks(void* user, curl_off_t offset, int origin) {
  auto* stream = static_cast<ChunkStream*>(user);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  // A rewind sends the body again from its start.
  *stream->sent -= std::min<std::uint64_t>(*stream->sent, stream->chunk_end);
  // Both go back together: with the old chunk_end left in place, the bytes before it would be sent
  // again without being counted.
  stream->offset = 0;
  stream->chunk_end = 0;
  return CURL_SEEKFUNC_OK;
}

}  // namespace

// The cookies of one session, shared by its transfers, which may outlive it.
struct SessionState {
  Settings settings;
  CURLSH* share = nullptr;
  // One mutex for whatever kind of lock curl asks for; the callbacks ignore which data is meant.
  std::mutex mutex;

  explicit SessionState(Settings s) : settings(std::move(s)) {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // The unary plus turns the lambda into a plain function pointer. curl_share_setopt is variadic
    // and could not take the closure object itself.
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data, curl_lock_access, void* user) {
      static_cast<SessionState*>(user)->mutex.lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data, void* user) {
      static_cast<SessionState*>(user)->mutex.unlock();
    });
    // The lock callbacks get this address back, so the state must not move while the share exists.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  }
  ~SessionState() { curl_share_cleanup(share); }
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;
};

namespace {

// Holds what curl points into while the request runs. curl copies most option strings, but not the
// header list, the error buffer or the callback data, so a Transfer has to stay at one address
// from configure() until curl is done with it.
struct Transfer final : engine::Job {
  // Declared before handle and therefore destroyed after it: curl will not clean up a share that
  // an easy handle still uses.
  std::shared_ptr<SessionState> session;
  Request request;
  std::function<void(Result)> done;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle{curl_easy_init(), curl_easy_cleanup};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list{nullptr, curl_slist_free_all};
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime{nullptr, curl_mime_free};
  // Held by unique_ptr so that a stream keeps its address while the vector grows; curl has raw
  // pointers to them.
  std::vector<std::unique_ptr<ChunkStream>> streams;
  std::uint64_t sent = 0;
  Response response;
  // Set when on_body() cuts an error page short on purpose, so that result() can tell this from a
  // real write error.
  bool capped = false;
  // Why a callback gave up. curl itself would report only a general failure code.
  std::optional<RequestError> refused;
  char error_buffer[CURL_ERROR_SIZE] = {};

  CURL* easy() override { return handle.get(); }
  void finish(CURLcode code) override { done(result(code)); }

  long status() {
    long value = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &value);
    return value;
  }

  // The order of the tests matters. An error page cut at its limit counts as an answer although
  // curl reports a write error; next comes a callback's own reason, which says more than curl's
  // code; only then is curl's text used, with the error buffer's detail if there is one. The
  // response is moved out, so this works once per transfer.
  Result result(CURLcode code) {
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && capped)) {
      response.status = status();
      return std::move(response);
    }
    if (refused) return std::unexpected(*refused);
    std::string text = curl_easy_strerror(code);
    if (error_buffer[0] != '\0') text = fmt::format("{}: {}", text, error_buffer);
    const bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
    return std::unexpected(RequestError{timed_out ? RequestError::Kind::TimedOut : RequestError::Kind::Transport, text});
  }
};

// Called once per header line. "Content-Type: text/html\r\n" is stored as the name "Content-Type"
// and the value "text/html"; the blank line that ends a head has no colon and is dropped.
// Returning less than the given size would make curl fail the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Interim heads (100 Continue) and the final one each start afresh.
    transfer->response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    transfer->response.headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Known by now, since the head arrives before the body; it decides which of the two limits
  // applies.
  const long status = transfer->status();
  const Settings& settings = transfer->session->settings;
  Bytes& body = transfer->response.body;
  if (status < 200 || status > 299) {
    // Only the start of an error page is worth reading.
    const std::size_t room = settings.max_error_body_bytes - body.size();
    body.insert(body.end(), data, data + std::min(n, room));
    if (n <= room) return n;
    transfer->capped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Written as a subtraction because body.size() + n could overflow. A body of exactly
  // max_body_bytes is still accepted; one byte more refuses the whole answer rather than cutting
  // it.
  if (n > settings.max_body_bytes - body.size()) {
    transfer->refused = RequestError{RequestError::Kind::TooLarge,
                                     fmt::format("the answer is larger than {} bytes", settings.max_body_bytes)};
    return CURL_WRITEFUNC_ERROR;
  }
  body.insert(body.end(), data, data + n);
  return n;
}

// curl calls this when it needs a new socket, after the name was resolved, so the test sees the
// numeric address and not what the URL calls it. CURL_SOCKET_BAD makes that connection attempt
// fail. If curl then succeeds with another address, `refused` stays set but does no harm, because
// result() looks at success first.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->session->settings.allow_internal_addresses && request_rules::is_internal_address(address->addr)) {
    transfer->refused = RequestError{RequestError::Kind::Transport,
                                     "refused to connect to a loopback, private or link-local address"};
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

// Finds bad input before curl is involved, so that it comes back as a Build or Part error with a
// clear text. An empty method or header name is refused, while an empty header value is allowed
// and handled in configure().
std::expected<void, RequestError> check(const Request& request) {
  const auto build = [](std::string text) { return std::unexpected(RequestError{RequestError::Kind::Build, std::move(text)}); };
  if (request.method.empty() || !std::ranges::all_of(request.method, token_char)) {
    return build(fmt::format("invalid method '{}'", request.method));
  }
  if (!header_safe(request.url)) return build("the URL holds a line break");
  if (auto scheme = request_rules::check_scheme(request.url); !scheme) {
    return build(request_rules::message(scheme.error()));
  }
  for (const Header& header : request.headers) {
    if (header.name.empty() || !std::ranges::all_of(header.name, token_char)) {
      return build(fmt::format("invalid header name '{}'", header.name));
    }
    if (!header_safe(header.value)) return build(fmt::format("the value of header {} is not a valid header value", header.name));
  }
  if (const auto* parts = std::get_if<std::vector<Part>>(&request.body)) {
    for (const Part& part : *parts) {
      const auto bad = [&](std::string_view what) {
        return std::unexpected(RequestError{RequestError::Kind::Part, fmt::format("the {} of part '{}' is not valid", what, part.name)});
      };
      // Both names end up between double quotes in the part's Content-Disposition header, hence
      // the extra test for a quote.
      if (!header_safe(part.name) || part.name.find('"') != std::string::npos) return bad("name");
      if (part.file_name && (!header_safe(*part.file_name) || part.file_name->find('"') != std::string::npos)) return bad("file name");
      if (part.content_type && (part.content_type->empty() || !header_safe(*part.content_type) || !visible_ascii(*part.content_type))) {
        return bad("content type");
      }
    }
  }
  return {};
}

// Works in two steps: the shape of the body picks the curl options that carry it, then the method
// is adjusted, because those options make the request a POST by themselves. The streams take
// pointers into `transfer`, so its request must already be in its final place.
void configure_body(Transfer& transfer) {
  CURL* easy = transfer.handle.get();
  const Request& request = transfer.request;
  const auto stream_of = [&](std::shared_ptr<const Bytes> bytes, std::shared_ptr<const varkel_base::file::ReadableFile> file,
                             std::uint64_t total) {
    auto stream = std::make_unique<ChunkStream>();
    stream->bytes = std::move(bytes);
    stream->file = std::move(file);
    stream->sent = &transfer.sent;
    stream->total = total;
    stream->progress = &transfer.request.progress;
    transfer.streams.push_back(std::move(stream));
    return transfer.streams.back().get();
  };
  if (const auto* body = std::get_if<Body>(&request.body)) {
    // A Body with null bytes is sent as an empty one with a length of 0.
    const auto size = static_cast<curl_off_t>(body->bytes ? body->bytes->size() : 0);
    ChunkStream* stream = stream_of(body->bytes, nullptr, static_cast<std::uint64_t>(size));
    // As no POSTFIELDS are given, curl fetches the body through the read callback; the size set
    // next lets it announce a Content-Length.
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_chunks);
    curl_easy_setopt(easy, CURLOPT_READDATA, stream);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seek_chunks);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, stream);
    transfer.header_list.reset(curl_slist_append(transfer.header_list.release(), fmt::format("Content-Type: {}", body->content_type).c_str()));
  } else if (const auto* parts = std::get_if<std::vector<Part>>(&request.body)) {
    std::vector<ChunkStream*> part_streams;
    for (const Part& part : *parts) part_streams.push_back(stream_of(part.bytes, part.file, 0));
    std::uint64_t total = 0;
    // Summed before the parts are set up, since each stream reports against the whole: parts of
    // 300 and 700 bytes both get a total of 1000. Boundaries and part headers are not counted.
    for (const ChunkStream* stream : part_streams) total += stream->size();
    transfer.mime.reset(curl_mime_init(easy));
    for (std::size_t i = 0; i < parts->size(); ++i) {
      const Part& part = (*parts)[i];
      ChunkStream* stream = part_streams[i];
      stream->total = total;
      curl_mimepart* field = curl_mime_addpart(transfer.mime.get());
      curl_mime_name(field, part.name.c_str());
      // No free callback is given, because transfer.streams owns the stream.
      curl_mime_data_cb(field, static_cast<curl_off_t>(stream->size()), read_chunks, seek_chunks, nullptr, stream);
      if (part.file_name) curl_mime_filename(field, part.file_name->c_str());
      if (part.content_type) curl_mime_type(field, part.content_type->c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime.get());
  }
  // Every stream reports against one counter, which starts over only on a rewind.
  if (request.method == "GET" && std::holds_alternative<std::monostate>(request.body)) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // Naming HEAD through CUSTOMREQUEST would leave curl waiting for the body that the answer's
    // Content-Length announces but that never comes.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST" || std::holds_alternative<std::monostate>(request.body)) {
    // Replaces only the method's name and leaves the body options as they are: a PUT with a Body
    // runs as curl's POST under the name PUT. A POST that has a body needs nothing more and skips
    // this branch.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

void configure(Transfer& transfer) {
  CURL* easy = transfer.handle.get();
  const Settings& settings = transfer.session->settings;
  const Request& request = transfer.request;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as an ordinary answer, so the caller can judge its target, as
  // request_rules::check_redirect() does, before asking for it.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Without this curl may use signals for its timeouts, which does not go together with threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
  // No limit on the total time is set here. A transfer is given up when it stays below this speed
  // for low_speed_seconds, so a large but steady download may take as long as it needs.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_bytes_per_second);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.low_speed_seconds);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.extra_ca_file.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, settings.extra_ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, kSystemCaPath);
  }
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  // An empty cookie file switches the cookie engine on without reading any file.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_SHARE, transfer.session->share);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error_buffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
  for (const Header& header : request.headers) {
    // "Name;" sends a header whose value is empty; "Name:" would remove it.
    const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    // The first append makes the list and returns its head, so the result has to be stored back.
    transfer.header_list.reset(curl_slist_append(transfer.header_list.release(), line.c_str()));
  }
  // No "Expect: 100-continue" wait before a body.
  transfer.header_list.reset(curl_slist_append(transfer.header_list.release(), "Expect:"));
  configure_body(transfer);
  // curl keeps this pointer without copying the list, which is why the Transfer owns it.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list.get());
}

}  // namespace

std::string message(const RequestError& error) {
  if (error.kind == RequestError::Kind::TimedOut) return fmt::format("timed out: {}", error.text);
  return error.text;
}

// Gives "404 Not Found" for 404 and "299 <unknown status code>" for 299. The range is tested on
// the long itself because the cast may drop its high bits: 4294967496 would otherwise pass for
// 200.
std::string status_text(long status) {
  namespace http = boost::beast::http;
  const http::status known = http::int_to_status(static_cast<unsigned>(status));
  if (status < 0 || status > 999 || known == http::status::unknown) return fmt::format("{} <unknown status code>", status);
  return fmt::format("{} {}", status, std::string_view(http::obsolete_reason(known)));
}

// Bytes from 0x80 up fail whether char is signed (negative, so not above 0x20) or unsigned (not
// below 0x7f). Empty text passes, so callers that need content test for it themselves.
bool visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || (c > 0x20 && c < 0x7f); });
}

// The first match wins. The view points into this Response and ends with it.
std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const Header& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

// Keeps the order of arrival, for headers such as Set-Cookie that may come more than once. The
// views point into this Response.
std::vector<std::string_view> Response::headers_named(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const Header& h : headers) {
    if (iequals(h.name, name)) out.push_back(h.value);
  }
  return out;
}

Session::Session(Settings settings) : state_(std::make_shared<SessionState>(std::move(settings))) {
  // Made before the first transfer so that curl's global set-up happens once, here.
  (void)shared_engine();
}

Session::~Session() = default;

const Settings& Session::settings() const { return state_->settings; }

// A request that is refused here calls `done` before start() returns, on the caller's own thread,
// so the caller must not hold a lock that `done` needs. Otherwise `done` is called from
// Transfer::finish().
void Session::start(Request request, std::function<void(Result)> done) {
  if (auto valid = check(request); !valid) {
    done(std::unexpected(valid.error()));
    return;
  }
  auto transfer = std::make_unique<Transfer>();
  if (!transfer->handle) {
    done(std::unexpected(RequestError{RequestError::Kind::Build, "the transfer could not be made"}));
    return;
  }
  transfer->session = state_;
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  // Comes after the moves above, since it reads the session and the request and gives curl
  // pointers into the Transfer.
  configure(*transfer);
  shared_engine().start(std::move(transfer));
}

}  // namespace varkel_utils::net::request
