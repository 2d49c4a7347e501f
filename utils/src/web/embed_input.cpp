#include <varkel_utils/web/embed_input.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

#include <varkel_utils/net/request_rules.hpp>

namespace varkel_utils::web::embed_input {
namespace {

namespace urls = boost::urls;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower_char);
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (lower_char(c) >= 'a' && lower_char(c) <= 'f'); }
bool is_alnum(char c) { return is_digit(c) || (lower_char(c) >= 'a' && lower_char(c) <= 'z'); }

void append_utf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xc0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xe0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (point & 0x3f));
  }
}

// The character a numeric reference's body ("#x41", "#65") names; none for any other body or
// a number that is no Unicode scalar value.
std::optional<std::uint32_t> numeric_reference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || !std::ranges::all_of(digits, hex ? is_hex : is_digit)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(is_digit(c) ? c - '0' : lower_char(c) - 'a' + 10);
    if (value > 0x10ffff) return std::nullopt;
  }
  if (value >= 0xd800 && value <= 0xdfff) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::string decode_references(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{
      {{"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}}};
  std::string out;
  while (!text.empty()) {
    const auto amp = text.find('&');
    out += text.substr(0, amp);
    if (amp == std::string_view::npos) break;
    const auto semicolon = text.find(';', amp);
    // An ampersand without its semicolon ends the decoding: the rest stays as written.
    if (semicolon == std::string_view::npos) {
      out += text.substr(amp);
      break;
    }
    const std::string_view body = text.substr(amp + 1, semicolon - amp - 1);
    const auto named = std::ranges::find(kNamed, lower(body), &std::pair<std::string_view, char>::first);
    if (const auto point = numeric_reference(body)) {
      append_utf8(out, *point);
    } else if (named != kNamed.end()) {
      out += named->second;
    } else {
      out += text.substr(amp, semicolon - amp + 1);
    }
    text.remove_prefix(semicolon + 1);
  }
  return out;
}

// Every byte but letters, digits and the `kept` marks as "%" and two upper-case digits; a
// space as "+" when `plus`.
std::string encode(std::string_view text, std::string_view kept, bool plus) {
  std::string out;
  for (const char c : text) {
    if (is_alnum(c) || kept.find(c) != std::string_view::npos) {
      out += c;
    } else if (plus && c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}
std::string form_encode(std::string_view text) { return encode(text, "*-._", true); }
std::string path_encode(std::string_view text) { return encode(text, "-._~", false); }

std::vector<std::string> segments_of(urls::url_view url) {
  std::vector<std::string> segments;
  for (const auto segment : url.segments()) {
    if (!segment.empty()) segments.push_back(segment);
  }
  return segments;
}

bool on_domain(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

std::optional<std::string> youtube_id(urls::url_view url, std::string_view host, const EmbedHosts& hosts) {
  const auto segments = segments_of(url);
  if (host == hosts.youtube_short) return segments.empty() ? std::nullopt : std::optional(segments[0]);
  if (!on_domain(host, hosts.youtube_domain)) return std::nullopt;
  if (url.path() == "/watch") {
    for (const auto param : url.params()) {
      if (param.key == "v") return param.has_value && !param.value.empty() ? std::optional(param.value) : std::nullopt;
    }
    return std::nullopt;
  }
  if (segments.size() >= 2 && (segments[0] == "embed" || segments[0] == "shorts" || segments[0] == "live")) {
    return segments[1];
  }
  return std::nullopt;
}

std::optional<std::string> vimeo_id(urls::url_view url, std::string_view host, const EmbedHosts& hosts) {
  if (!on_domain(host, hosts.vimeo_domain)) return std::nullopt;
  for (const auto& segment : segments_of(url)) {
    if (std::ranges::all_of(segment, is_digit)) return segment;
  }
  return std::nullopt;
}

// One part of an IPv4 address as browsers read it: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> ipv4_part(std::string_view part) {
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && lower_char(part[1]) == 'x') {
    part.remove_prefix(2);
    base = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    base = 8;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = is_digit(c) ? c - '0' : is_hex(c) ? lower_char(c) - 'a' + 10 : 99;
    if (digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xffffffffULL) return std::nullopt;
  }
  return value;
}

enum class Ipv4 : std::uint8_t { NotNumeric, Invalid, Address };

// "127.0.0.1", "2130706433", "0x7f.1", "0177.0.0.1": the address a browser would connect to.
Ipv4 parse_ipv4(std::string_view host, std::uint32_t& address) {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A name whose last label is not a number is a name.
  const std::string_view last = parts.back();
  const bool numeric = !last.empty() && (std::ranges::all_of(last, is_digit) ||
                                         (last.size() >= 2 && last[0] == '0' && lower_char(last[1]) == 'x' &&
                                          std::ranges::all_of(last.substr(2), is_hex)));
  if (!numeric) return Ipv4::NotNumeric;
  if (parts.size() > 4) return Ipv4::Invalid;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto part = parts[i].empty() ? std::nullopt : ipv4_part(parts[i]);
    if (!part) return Ipv4::Invalid;
    const bool final = i + 1 == parts.size();
    const std::uint64_t room = final ? std::uint64_t{1} << (8 * (5 - parts.size())) : 256;
    if (*part >= room) return Ipv4::Invalid;
    value = final ? (value << (8 * (5 - parts.size()))) | *part : (value << 8) | *part;
  }
  address = static_cast<std::uint32_t>(value);
  return Ipv4::Address;
}

std::string screenshot_preview(const urls::url& page, std::string_view host, const EmbedSettings& settings,
                               std::optional<std::uint64_t> now_ns) {
  if (!is_public_host(host)) return "";
  const std::string setting = settings.screenshot_base.value_or("");
  const std::string_view configured = trim(setting);
  const std::string& service = settings.hosts.screenshot;
  std::string base = configured.empty() ? fmt::format("https://{}/get/width/1280/crop/720/wait/5/noanimate/", service)
                                        : std::string(configured);
  const auto parsed = urls::parse_uri(base);
  const bool at_service = parsed && lower(parsed->host_address()) == service;
  if (at_service && parsed->path().starts_with("/get/") && base.find("/wait/") == std::string::npos) {
    // The service then waits for the page to settle before it captures it.
    if (const auto at = base.find("/noanimate/"); at != std::string::npos) base.insert(at, "/wait/5");
  }
  if (!at_service) return base + std::string(page.buffer());
  urls::url marked = page;
  if (now_ns) {
    const std::string marker = fmt::format("varkel-preview={}", *now_ns);
    marked.set_encoded_fragment(marked.has_fragment() ? std::string(marked.encoded_fragment()) + "&" + marker : marker);
  }
  return base + "?url=" + form_encode(marked.buffer());
}

}  // namespace

std::string_view message(EmbedError error) {
  switch (error) {
    case EmbedError::NoIframeTag: return "iframe code has no iframe tag";
    case EmbedError::IframeNotClosed: return "iframe tag is not closed";
    case EmbedError::NoSrc: return "iframe code has no src URL";
    case EmbedError::InvalidUrl: return "invalid URL";
    case EmbedError::NotHttp: return "only http(s) URLs can be embedded";
    case EmbedError::NoHost: return "URL has no host";
  }
  return "invalid URL";
}

std::expected<std::string, EmbedError> iframe_src(std::string_view code) {
  const std::string lowered = lower(code);
  const auto open = lowered.find("<iframe");
  if (open == std::string::npos) return std::unexpected(EmbedError::NoIframeTag);
  const auto close = lowered.find('>', open);
  if (close == std::string::npos) return std::unexpected(EmbedError::IframeNotClosed);
  const std::string_view tag = code.substr(open, close - open + 1);
  const std::string_view lowered_tag = std::string_view(lowered).substr(open, close - open + 1);
  for (auto at = lowered_tag.find("src"); at != std::string_view::npos; at = lowered_tag.find("src", at + 1)) {
    // "srcdoc" and "data-src" are other attributes.
    if (at == 0 || !blank(tag[at - 1])) continue;
    auto next = at + 3;
    while (next < tag.size() && blank(tag[next])) ++next;
    if (next >= tag.size() || tag[next] != '=') continue;
    ++next;
    while (next < tag.size() && blank(tag[next])) ++next;
    std::string_view value;
    if (next < tag.size() && (tag[next] == '"' || tag[next] == '\'')) {
      const auto end = tag.find(tag[next], next + 1);
      if (end == std::string_view::npos) return std::unexpected(EmbedError::NoSrc);
      value = tag.substr(next + 1, end - next - 1);
    } else {
      auto end = next;
      while (end < tag.size() && !blank(tag[end]) && tag[end] != '>') ++end;
      value = tag.substr(next, end - next);
    }
    value = trim(value);
    if (value.empty()) return std::unexpected(EmbedError::NoSrc);
    return decode_references(value);
  }
  return std::unexpected(EmbedError::NoSrc);
}

bool is_public_host(std::string_view host) {
  if (host.empty() || host == "localhost" || host.ends_with(".localhost") || host == "::1") return false;
  if (host.find(':') != std::string_view::npos) {
    const auto v6 = urls::parse_ipv6_address(host);
    if (!v6) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    const auto bytes = v6->to_bytes();
    std::memcpy(&address.sin6_addr, bytes.data(), bytes.size());
    return !net::request_rules::is_internal_address(reinterpret_cast<const sockaddr&>(address));
  }
  std::uint32_t v4 = 0;
  switch (parse_ipv4(host, v4)) {
    case Ipv4::Invalid: return false;
    case Ipv4::Address: {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(v4);
      return !net::request_rules::is_internal_address(reinterpret_cast<const sockaddr&>(address));
    }
    case Ipv4::NotNumeric: break;
  }
  std::string_view name = host;
  if (name.ends_with('.')) name.remove_suffix(1);
  // A name of one label is resolved on the local network, as are these.
  if (name.find('.') == std::string_view::npos) return false;
  for (const std::string_view local : {".local", ".internal", ".lan", ".home.arpa"}) {
    if (name.ends_with(local)) return false;
  }
  return true;
}

std::expected<EmbedMetadata, EmbedError> parse(std::string_view text, const EmbedSettings& settings,
                                               std::optional<std::uint64_t> now_ns) {
  std::string address(text);
  if (text.starts_with('<')) {
    auto src = iframe_src(text);
    if (!src) return std::unexpected(src.error());
    address = std::move(*src);
  }
  if (address.find("://") == std::string::npos) address = "https://" + address;
  const auto parsed = urls::parse_uri(address);
  if (!parsed) return std::unexpected(EmbedError::InvalidUrl);
  urls::url url = *parsed;
  url.normalize_scheme();
  if (url.scheme() != "http" && url.scheme() != "https") return std::unexpected(EmbedError::NotHttp);
  url.remove_userinfo();
  if (url.has_authority() && url.path().empty()) url.set_path_absolute(true);
  if (url.host_type() == urls::host_type::name) url.set_encoded_host(lower(url.encoded_host()));
  const std::string page(url.buffer());
  const std::string host = lower(url.host_address());

  EmbedMetadata meta;
  if (!settings.favicon_base.empty()) meta.favicon_url = settings.favicon_base + path_encode(page);
  const EmbedHosts& hosts = settings.hosts;
  if (const auto id = youtube_id(url, host, hosts)) {
    urls::url watch(fmt::format("https://{}/watch", hosts.youtube_www));
    watch.set_encoded_query("v=" + form_encode(*id));
    meta.url = std::string(watch.buffer());
    meta.embed_url = fmt::format("https://{}/embed/{}?autoplay=1&playsinline=1", hosts.youtube_player, path_encode(*id));
    meta.preview_url = fmt::format("https://{}/vi/{}/hqdefault.jpg", hosts.youtube_thumbnails, path_encode(*id));
    meta.title = meta.provider = "YouTube";
    meta.kind = "video";
    return meta;
  }
  if (const auto id = vimeo_id(url, host, hosts)) {
    meta.url = page;
    meta.embed_url = fmt::format("https://{}/video/{}?autoplay=1", hosts.vimeo_player, *id);
    meta.preview_url = meta.favicon_url;
    meta.title = meta.provider = "Vimeo";
    meta.kind = "video";
    return meta;
  }
  if (host.empty()) return std::unexpected(EmbedError::NoHost);
  meta.title = host.starts_with("www.") ? host.substr(4) : host;
  meta.provider = meta.url = meta.embed_url = page;
  meta.preview_url = screenshot_preview(url, host, settings, now_ns);
  meta.kind = "site";
  return meta;
}

}  // namespace varkel_utils::web::embed_input
