/*
 * Keeps three lists of answers keyed by kind name and picks a content type from a file's
 * extension. Registering a kind again replaces its earlier answer, and asking for an unregistered
 * one yields null.
 */
#include <varkel_core/upload_handling.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

namespace varkel_core::upload_handling {

namespace {

template <class Answer>
void put(std::vector<std::pair<std::string, Answer>>& answers, std::string_view kind, Answer answer) {
  const auto it = std::ranges::find(answers, kind, &std::pair<std::string, Answer>::first);
  if (it != answers.end()) {
    it->second = std::move(answer);
  } else {
    answers.emplace_back(std::string(kind), std::move(answer));
  }
}

// Works for answers that can be built from nullptr, the reply for an unknown kind. upload_kind
// searches by itself because it hands out a pointer to the entry, not a copy.
template <class Answer>
Answer find(const std::vector<std::pair<std::string, Answer>>& answers, std::string_view kind) {
  const auto it = std::ranges::find(answers, kind, &std::pair<std::string, Answer>::first);
  return it != answers.end() ? it->second : nullptr;
}

}  // namespace

std::string_view content_type(const UploadKind& kind, const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // The extension comes with its dot: "photo.PNG" gives ".PNG", then "PNG", then "png". The
  // table's keys therefore have to be lower case and without a dot.
  if (!extension.empty()) extension.erase(0, 1);
  // The parameter is unsigned because tolower is undefined for negative char values, which bytes
  // outside ASCII can have.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = std::ranges::find(kind.content_types, std::string_view(extension),
                                    &std::pair<std::string_view, std::string_view>::first);
  return it != kind.content_types.end() ? it->second : kind.other_type;
}

std::string message(const AnswerRefusal& refusal) {
  return fmt::format("unexpected upload response, without a {}: {}", refusal.missing,
                     varkel_base::json::dump(refusal.answer));
}

void UploadHandlings::upload_as(std::string_view kind, UploadKind upload) { put(uploads_, kind, std::move(upload)); }

void UploadHandlings::place_with(std::string_view kind, PlacedRecord record) { put(placed_, kind, record); }

void UploadHandlings::show_pictures_with(std::string_view kind, PictureUpdate update) { put(pictures_, kind, update); }

// The pointer leads into the list, so a later upload_as can leave it dangling when the vector
// grows.
const UploadKind* UploadHandlings::upload_kind(std::string_view kind) const {
  const auto it = std::ranges::find(uploads_, kind, &std::pair<std::string, UploadKind>::first);
  return it != uploads_.end() ? &it->second : nullptr;
}

PlacedRecord UploadHandlings::placed_record(std::string_view kind) const { return find(placed_, kind); }

PictureUpdate UploadHandlings::picture_update(std::string_view kind) const { return find(pictures_, kind); }

}  // namespace varkel_core::upload_handling
