#pragma once
// A kind's uploads as the kind says them: how its files are chosen and sent (the file dialog,
// the service's path, the declared type, the banner of a file too large), and what a file the
// service stored for a board becomes there: the record of an element its tool places (a PDF's
// first page), or the update a picture makes to the elements it was chosen for (a flip card's
// face). The board session uploads the file and asks; each kind registers its answers through
// its bundle entry.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/vec2.hpp>

namespace varkel_core::upload_handling {

using varkel_base::json::Json;

// How the kind's files are chosen and sent. The texts are the kind's own, kept for the
// process's life.
struct UploadKind {
  std::string_view dialog_title;
  std::string_view filter_name;  // empty: any file may be chosen
  std::vector<std::string_view> extensions;
  // The service's path segment and the form part the file goes in.
  std::string_view segment;
  std::string_view part;
  // The type a file is declared as, by its lower-cased extension; `other_type` for the rest.
  std::vector<std::pair<std::string_view, std::string_view>> content_types;
  std::string_view other_type;
  // The banner of a file larger than the service takes.
  std::string_view size_message;
};
// By the file's extension: what every client is served the file as.
[[nodiscard]] std::string_view content_type(const UploadKind& kind, const std::filesystem::path& file);

// The service's answer to a stored file, and where its element goes.
struct StoredFile {
  const Json& answer;
  // The service's address: an address in the answer that is relative is joined to it.
  std::string_view api_base;
  Vec2 placement;
};

// An answer without what the kind's record is made of; the answer is kept for the log.
struct AnswerRefusal {
  std::string_view missing;  // what it lacks, in a few words ("document id")
  Json answer;
};
// "unexpected upload response, without a {missing}: {answer}".
[[nodiscard]] std::string message(const AnswerRefusal& refusal);

// A picture the service stored, for the elements it was chosen for, shown as `mode`.
struct StoredPicture {
  std::string url;
  std::string object_key;
  std::string filename;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string mode;
};

// The record of the element the kind's tool places for the stored file.
using PlacedRecord = std::expected<Json, AnswerRefusal> (*)(const StoredFile& file);
// The selection update of the kind that shows the picture.
using PictureUpdate = Json (*)(const StoredPicture& picture);

// The kinds' answers by upload kind; a later answer for a kind replaces the earlier one.
class UploadHandlings {
 public:
  void upload_as(std::string_view kind, UploadKind upload);
  void place_with(std::string_view kind, PlacedRecord record);
  void show_pictures_with(std::string_view kind, PictureUpdate update);
  // Null when no kind answers.
  [[nodiscard]] const UploadKind* upload_kind(std::string_view kind) const;
  [[nodiscard]] PlacedRecord placed_record(std::string_view kind) const;
  [[nodiscard]] PictureUpdate picture_update(std::string_view kind) const;

 private:
  std::vector<std::pair<std::string, UploadKind>> uploads_;
  std::vector<std::pair<std::string, PlacedRecord>> placed_;
  std::vector<std::pair<std::string, PictureUpdate>> pictures_;
};

}  // namespace varkel_core::upload_handling
