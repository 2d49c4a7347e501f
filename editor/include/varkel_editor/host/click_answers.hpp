#pragma once
// The application's answers to the click actions a board's elements raise: a kind registers
// the answer to each action of its own through its bundle entry (the table's row and column
// buttons, the mind map's growth and folding, the sticky note's reaction badges), and the
// board session and `varkel-board sim` hand every raised action to the host's `answer`.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <varkel_base/json.hpp>

namespace varkel_editor::host {
class RenderHost;
}  // namespace varkel_editor::host

namespace varkel_editor::host::click_answers {

// Who asks for the answer: the signed-in user, empty when nobody is.
struct Asker {
  std::string_view user_id;
  std::string_view display_name;
};

struct AnswerError {
  enum class Kind : std::uint8_t {
    NoUser,       // nobody signed in: the answer acts for a user
    NoTarget,     // the action names no element of this board that its kind answers for
    UnknownKind,  // no kind answers the action
  };
  Kind kind = Kind::UnknownKind;
  std::string action;  // the click action's name
  // NoTarget: what the action was to act on, as a person reads it ("table", "sticky note 7").
  std::string target;
  friend bool operator==(const AnswerError&, const AnswerError&) = default;
};
[[nodiscard]] std::string message(const AnswerError& error);

using Answer = std::function<std::expected<void, AnswerError>(RenderHost& host, const varkel_base::json::Json& payload,
                                                              const Asker& asker)>;

// The answers by action name; one action has one answer, the last registered.
class ClickAnswers {
 public:
  void add(std::string_view action, Answer answer);
  [[nodiscard]] const Answer* find(std::string_view action) const;

  // Carries out the action on the host with the answer its kind registered; an action no kind
  // answers is an error (the callers log it).
  [[nodiscard]] std::expected<void, AnswerError> answer(RenderHost& host, std::string_view action,
                                                        const varkel_base::json::Json& payload,
                                                        const Asker& asker = {}) const;

 private:
  std::map<std::string, Answer, std::less<>> answers_;
};

}  // namespace varkel_editor::host::click_answers
