#include <varkel_core/upload_handling.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace varkel_core::upload_handling {

namespace {

template <class Answer>
void put(std::vector<std::pair<std::string, Answer>>& answers, std::string_view kind, Answer answer) {
  const auto it = std::ranges::find(answers, kind, &std::pair<std::string, Answer>::first);
  if (it != answers.end()) {
    it->second = answer;
  } else {
    answers.emplace_back(std::string(kind), answer);
  }
}

template <class Answer>
Answer find(const std::vector<std::pair<std::string, Answer>>& answers, std::string_view kind) {
  const auto it = std::ranges::find(answers, kind, &std::pair<std::string, Answer>::first);
  return it != answers.end() ? it->second : nullptr;
}

}  // namespace

std::string message(const AnswerRefusal& refusal) {
  return fmt::format("unexpected upload response, without a {}: {}", refusal.missing,
                     varkel_base::json::dump(refusal.answer));
}

void UploadHandlings::place_with(std::string_view kind, PlacedRecord record) { put(placed_, kind, record); }

void UploadHandlings::show_pictures_with(std::string_view kind, PictureUpdate update) { put(pictures_, kind, update); }

PlacedRecord UploadHandlings::placed_record(std::string_view kind) const { return find(placed_, kind); }

PictureUpdate UploadHandlings::picture_update(std::string_view kind) const { return find(pictures_, kind); }

}  // namespace varkel_core::upload_handling
