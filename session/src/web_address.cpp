/*
 * Checks web addresses and rewrites them for the browser, the embedded web view and the video
 * player. The public functions that take an address pass it through parse_http, which admits only
 * http and https with a host and normalises them, so later comparisons can be exact. An address
 * that doesn't pass gives an empty optional, or false.
 */
#include <varkel_session/web_address.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace varkel_session::web_address {

namespace urls = boost::urls;

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A parsed http or https address with a host, its scheme and host lower-cased and an empty
// path made "/", as a browser serialises it.
std::optional<urls::url> parse_http(std::string_view text) {
  auto parsed = urls::parse_uri(trim(text));
  if (!parsed) return std::nullopt;
  urls::url url(*parsed);
  const auto scheme = lower(url.scheme());
  if ((scheme != "http" && scheme != "https") || url.encoded_host().empty()) return std::nullopt;
  url.set_scheme(scheme);
  url.set_encoded_host(lower(url.encoded_host()));
  if (url.encoded_path().empty()) url.set_path_absolute(true);
  return url;
}

// True also when no port is given. The scheme decides: 443 is the default for https but not for
// http. The scheme must already be lower case, as parse_http leaves it.
bool default_port(const urls::url& url) {
  if (!url.has_port()) return true;
  return (url.scheme() == "http" && url.port_number() == 80) || (url.scheme() == "https" && url.port_number() == 443);
}

}  // namespace

std::optional<std::string> safe_http_url(std::string_view text) {
  auto url = parse_http(text);
  if (!url) return std::nullopt;
  if (default_port(*url)) url->remove_port();
  return std::string(url->buffer());
}

std::optional<std::string> external_browser_url(std::string_view text, const VideoHosts& hosts) {
  auto safe = safe_http_url(text);
  if (!safe) return std::nullopt;
  auto url = parse_http(*safe);
  const std::string host(url->encoded_host());
  const bool on_site = host == hosts.main_domain || host.ends_with("." + hosts.main_domain);
  if (!on_site) return safe;
  auto segments = url->segments();
  auto segment = segments.begin();
  if (segment == segments.end() || *segment != "embed") return safe;
  // Empty segments are skipped, so "/embed//abc" yields "abc". The watch address is the prefix up
  // to its "?" with v=abc appended, which drops the embed address's own query.
  for (++segment; segment != segments.end(); ++segment) {
    const std::string value = *segment;
    if (value.empty()) continue;
    const auto id = trim(value);
    if (id.empty()) return safe;
    urls::url watch(hosts.watch_prefix.substr(0, hosts.watch_prefix.find('?')));
    watch.params().append({"v", std::string(id)});
    return std::string(watch.buffer());
  }
  // An embed player address that names no video opens nothing.
  return std::nullopt;
}

std::optional<std::string> embed_client_origin(std::string_view asset_base) {
  const auto url = parse_http(asset_base);
  if (!url) return std::nullopt;
  if (default_port(*url)) return std::string(url->scheme()) + "://" + std::string(url->encoded_host());
  return std::string(url->scheme()) + "://" + std::string(url->encoded_host()) + ":" + std::string(url->port());
}

std::optional<std::string> embed_referrer_url(std::string_view asset_base) {
  auto origin = embed_client_origin(asset_base);
  if (!origin) return std::nullopt;
  return *origin + "/";
}

bool is_allowed_webview_navigation(std::string_view address) {
  // The blank page has no host and would fail the http check, so it is admitted by exact match.
  // Schemes such as file, data and javascript are refused.
  return address == "about:blank" || safe_http_url(address).has_value();
}

std::optional<std::string> embed_url(std::string_view text, const VideoHosts& hosts,
                                     const std::optional<std::string>& origin) {
  auto url = parse_http(text);
  if (!url) return std::nullopt;
  if (default_port(*url)) url->remove_port();
  const std::string host(url->encoded_host());
  // The host must equal a listed one; subdomains don't count. Other addresses come back
  // normalised, without player parameters.
  const bool player = std::ranges::find(hosts.embed_hosts, host) != hosts.embed_hosts.end() &&
                      url->encoded_path().starts_with("/embed/");
  if (player) {
    url->set_encoded_host(hosts.player_host);
    url->params().append({"autoplay", "1"});
    url->params().append({"playsinline", "1"});
    if (origin) {
      url->params().append({"origin", *origin});
      url->params().append({"widget_referrer", *origin + "/"});
    }
  }
  return std::string(url->buffer());
}

std::optional<float> finite_f32(const varkel_base::json::Json& value) {
  if (!value.is_number()) return std::nullopt;
  // Tested after narrowing: 1e39 is a finite double but exceeds float's limit of about 3.4e38, so
  // checking the double would let it through.
  const auto number = static_cast<float>(value.get<double>());
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace varkel_session::web_address
