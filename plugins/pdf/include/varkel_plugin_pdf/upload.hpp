#pragma once
// What a stored PDF becomes on a board: the record of its first page, placed by the page tool,
// and, split from that page later, the records of the pages after it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/upload_handling.hpp>

namespace varkel_plugin_pdf::upload {

using varkel_base::json::Json;
namespace upload_handling = varkel_core::upload_handling;

inline constexpr std::size_t kMaxExplodedPages = 200;

// The service's answer for a PDF made into the record of its first page at the placement;
// refused when it lacks a document id, a page count of at least 1 or a page address.
[[nodiscard]] std::expected<Json, upload_handling::AnswerRefusal> first_page_record(
    const upload_handling::StoredFile& file);

// The address of page `index`: every "{n}" of the template replaced by it.
[[nodiscard]] std::string page_url(std::string url_template, std::int64_t index);

// The records of pages 1 to n − 1 of a PDF page record (its pages laid out in rows of ten
// beside it); none for one page or without an address template; refused beyond 200 pages.
enum class ExplodeRefusal : std::uint8_t { NothingToSplit, TooManyPages };
[[nodiscard]] std::expected<std::vector<Json>, ExplodeRefusal> explode_pages(const Json& record);

}  // namespace varkel_plugin_pdf::upload
