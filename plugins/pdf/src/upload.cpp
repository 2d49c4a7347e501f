/*
 * Turns the answer to a PDF upload into the options that place its first page, and a placed page's
 * record into the options for the document's further pages. The objects built here use the keys
 * that PdfTool::apply_options reads, with spawn set so that the tool queues the page at once.
 * Input is checked before use: a missing essential ends in a refusal, while optional text becomes
 * empty and optional sizes get defaults. page_url fills in the page number for both.
 */
#include <varkel_plugin_pdf/upload.hpp>

#include <algorithm>
#include <string_view>

namespace varkel_plugin_pdf::upload {

namespace {

// A value that is not an object, a missing key and a value that is not a string all give an empty
// string.
std::string text_of(const Json& object, const char* key) {
  const auto found = object.is_object() ? object.find(key) : object.end();
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double number_or(const Json& object, const char* key, double fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

}  // namespace

// The fields are checked in order, and the refusal names the first one that fails and carries the
// whole answer along.
std::expected<Json, upload_handling::AnswerRefusal> first_page_record(const upload_handling::StoredFile& file) {
  const Json& answer = file.answer;
  const auto refused = [&](std::string_view missing) {
    return std::unexpected(upload_handling::AnswerRefusal{missing, answer});
  };
  if (!answer.is_object()) return refused("document id");
  const auto doc = answer.find("docId");
  const auto count = answer.find("pageCount");
  const auto page_template = answer.find("pageSvgUrlTemplate");
  if (doc == answer.end() || !doc->is_string()) return refused("document id");
  // The type is tested before the value is read: a count sent as "3" or 3.0 is refused, and so is
  // 0.
  if (count == answer.end() || !count->is_number_integer() || count->get<std::int64_t>() < 1) {
    return refused("page count");
  }
  if (page_template == answer.end() || !page_template->is_string()) return refused("page address");
  std::string url_template = page_template->get<std::string>();
  if (!url_template.starts_with("http://") && !url_template.starts_with("https://")) {
    // Trailing slashes go first, so the base "b/" and the template "/p/{n}" give "b/p/{n}", as do
    // "b" and "p/{n}".
    std::string base(file.api_base);
    while (base.ends_with('/')) base.pop_back();
    // A relative address joins the base with exactly one separator.
    url_template = base + (url_template.starts_with('/') ? "" : "/") + url_template;
  }
  if (url_template.empty()) return refused("page address");
  return Json{{"docId", doc->get<std::string>()},
              {"pageIndex", 0},
              {"pageCount", count->get<std::int64_t>()},
              {"width", number_or(answer, "pageWidth", 595.5)},
              {"height", number_or(answer, "pageHeight", 842.25)},
              {"svgUrl", page_url(url_template, 0)},
              {"urlTemplate", url_template},
              {"sourceObjectKey", text_of(answer, "sourceObjectKey")},
              {"sourceName", text_of(answer, "sourceName")},
              {"x", file.placement.x},
              {"y", file.placement.y},
              {"spawn", true}};
}

// Every "{n}" is replaced: "p{n}/{n}.svg" with index 3 gives "p3/3.svg". A template without one
// comes back unchanged.
std::string page_url(std::string url_template, std::int64_t index) {
  constexpr std::string_view from = "{n}";
  const std::string to = std::to_string(index);
  // The search goes on behind the inserted digits, since the text before them has already been
  // handled.
  for (std::size_t at = url_template.find(from); at != std::string::npos; at = url_template.find(from, at + to.size())) {
    url_template.replace(at, from.size(), to);
  }
  return url_template;
}

std::expected<std::vector<Json>, ExplodeRefusal> explode_pages(const Json& record) {
  const auto count_at = record.is_object() ? record.find("pageCount") : record.end();
  // A missing, non-integer or smaller count becomes 1, which the check below refuses as nothing to
  // split.
  const std::int64_t count =
      count_at != record.end() && count_at->is_number_integer() && count_at->get<std::int64_t>() >= 2
          ? count_at->get<std::int64_t>()
          : 1;
  const std::string url_template = text_of(record, "urlTemplate");
  if (count < 2 || url_template.empty()) return std::unexpected(ExplodeRefusal::NothingToSplit);
  // A peer's record may claim any count: each page is a tool call on the interface's thread.
  if (count > static_cast<std::int64_t>(kMaxExplodedPages)) return std::unexpected(ExplodeRefusal::TooManyPages);
  // The record is known to be an object here: anything else has left the count at 1 and been
  // refused.
  const double width = number_or(record, "width", 595.5);
  const double height = number_or(record, "height", 842.25);
  const double x = number_or(record, "x", 0.0);
  const double y = number_or(record, "y", 0.0);
  // For a height of 842.25 the gap is about 50.5; for pages lower than about 333 the minimum of 20
  // applies.
  const double gap = std::max(20.0, 0.06 * height);
  std::vector<Json> pages;
  // Starts at 1, so a count of 3 gives two records. Pages fill a grid ten wide from the record's
  // own position, whose slot stays free for page 0: page 12 goes to column 2, row 1.
  for (std::int64_t g = 1; g < count; ++g) {
    pages.push_back(Json{{"docId", text_of(record, "docId")},
                         {"pageIndex", g},
                         {"pageCount", count},
                         {"width", width},
                         {"height", height},
                         {"svgUrl", page_url(url_template, g)},
                         {"urlTemplate", url_template},
                         {"sourceObjectKey", text_of(record, "sourceObjectKey")},
                         {"sourceName", text_of(record, "sourceName")},
                         {"x", x + static_cast<double>(g % 10) * (width + gap)},
                         {"y", y + static_cast<double>(g / 10) * (height + gap)},
                         {"spawn", true}});
  }
  return pages;
}

}  // namespace varkel_plugin_pdf::upload
