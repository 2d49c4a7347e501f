/*
 * Fetches the text of a page, parses it away from the calling coroutine and appends the outcome to
 * a shared list. A load that runs to its end adds one entry, with an empty page when the fetch or
 * the parse failed, so the reader of the list learns that the URL is done either way.
 */
#include <varkel_plugin_pdf/loader.hpp>

#include <varkel_base/log.hpp>
#include <varkel_plugin_pdf/document/parse.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/off_thread.hpp>

namespace varkel_plugin_pdf::loader {

namespace {

void warn_failed(const std::string& url, const std::string& why) {
  varkel_base::log::logger("varkel_plugin_pdf::loader")->warn("[pdf] failed to load page {}: {}", url, why);
}

}  // namespace

boost::asio::awaitable<varkel_utils::net::fetch::TextResult> load_svg_text(std::string url) {
  co_return co_await varkel_utils::net::fetch::fetch_text(std::move(url));
}

boost::asio::awaitable<void> load_page(std::string url, Completed completed) {
  std::optional<document::SvgDocument> outcome;
  // The URL goes in as a copy because the log line and the completed entry still need it.
  auto text = co_await load_svg_text(url);
  if (!text) {
    warn_failed(url, varkel_utils::net::fetch::message(text.error()));
    completed->emplace_back(std::move(url), std::move(outcome));
    co_return;
  }
  // The closure owns the text, so the parse does not depend on this coroutine's locals.
  auto parse = [text = std::move(*text)] { return document::parse_svg_document(text); };
  auto page = co_await varkel_utils::net::off_thread::run(std::move(parse));
  if (page) {
    outcome = std::move(*page);
  } else if (page.error() != document::ParseError::NotXml && page.error() != document::ParseError::DocumentType) {
    // Text that is no page document is only dropped; a page refused for its size is worth a line.
    warn_failed(url, document::message(page.error()));
  }
  completed->emplace_back(std::move(url), std::move(outcome));
}

void spawn_load_page(std::string url, Completed completed) {
  varkel_utils::net::local_tasks::spawn_local_task(load_page(std::move(url), std::move(completed)));
}

}  // namespace varkel_plugin_pdf::loader
