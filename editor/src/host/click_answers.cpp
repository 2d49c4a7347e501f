/*
 * Keeps a table from click action names to the functions that answer them, and runs the one that
 * matches. An action without an entry comes back as an UnknownKind error, while other errors are
 * the answer's own and pass through unchanged. The message function turns either into text.
 */
#include <varkel_editor/host/click_answers.hpp>

#include <fmt/format.h>

namespace varkel_editor::host::click_answers {

std::string message(const AnswerError& error) {
  switch (error.kind) {
    case AnswerError::Kind::NoUser:
      return fmt::format("nobody is signed in: the click action \"{}\" acts for a user", error.action);
    case AnswerError::Kind::NoTarget:
      return fmt::format("the click action \"{}\" names no {} of this board", error.action, error.target);
    case AnswerError::Kind::UnknownKind: return fmt::format("no action answers the click action \"{}\"", error.action);
  }
  // Reached only by a kind outside the enumerators above.
  return error.action;
}

// Adding an action a second time replaces its earlier answer.
void ClickAnswers::add(std::string_view action, Answer answer) {
  answers_.insert_or_assign(std::string(action), std::move(answer));
}

// Null means that no answer was added under this name.
const Answer* ClickAnswers::find(std::string_view action) const {
  const auto found = answers_.find(action);
  return found == answers_.end() ? nullptr : &found->second;
}

std::expected<void, AnswerError> ClickAnswers::answer(RenderHost& host, std::string_view action,
                                                      const varkel_base::json::Json& payload,
                                                      const Asker& asker) const {
  const Answer* found = find(action);
  if (found == nullptr) return std::unexpected(AnswerError{AnswerError::Kind::UnknownKind, std::string(action), {}});
  return (*found)(host, payload, asker);
}

}  // namespace varkel_editor::host::click_answers
