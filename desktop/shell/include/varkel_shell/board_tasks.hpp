#pragma once
// The board session's calls an arm of update makes, kept as tasks in the order it made them:
// the bridge runs them once update has returned, before the tasks the arm returned.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

class BoardTasks {
 public:
  void set_tool(std::string name, varkel_base::json::Json options) {
    add([name = std::move(name), options = std::move(options)](BoardSession& s) { s.set_tool(name, options); });
  }
  void set_svg(std::string name, bool emoji) {
    add([name = std::move(name), emoji](BoardSession& s) { s.set_svg(name, emoji); });
  }
  void explode_selected_pdf() {
    add([](BoardSession& s) { s.explode_selected_pdf(); });
  }
  void update_selection(std::string plugin, std::vector<std::uint64_t> ids, varkel_base::json::Json edit) {
    add([plugin = std::move(plugin), ids = std::move(ids), edit = std::move(edit)](BoardSession& s) {
      s.update_selection(plugin, ids, edit);
    });
  }
  void toggle_reaction(std::uint64_t sticker, std::string emoji) {
    add([sticker, emoji = std::move(emoji)](BoardSession& s) { s.toggle_reaction(sticker, emoji); });
  }
  void nudge_selection_z(std::int32_t step) {
    add([step](BoardSession& s) { s.nudge_selection_z(step); });
  }
  void align_selection(std::string kind) {
    add([kind = std::move(kind)](BoardSession& s) { s.align_selection(kind); });
  }
  void group_selection() {
    add([](BoardSession& s) { s.group_selection(); });
  }
  void ungroup_selection() {
    add([](BoardSession& s) { s.ungroup_selection(); });
  }
  void delete_selected() {
    add([](BoardSession& s) { s.delete_selected(); });
  }
  void lock_selected(bool lock) {
    add([lock](BoardSession& s) { s.lock_selected(lock); });
  }
  void merge_cells(std::vector<std::uint64_t> ids) {
    add([ids = std::move(ids)](BoardSession& s) { s.merge_cells(ids); });
  }
  void follow_user(std::string user_id) {
    add([user_id = std::move(user_id)](BoardSession& s) { s.follow_user(user_id); });
  }
  void stop_following() {
    add([](BoardSession& s) { s.stop_following(); });
  }
  void toggle_presenting() {
    add([](BoardSession& s) { s.toggle_presenting(); });
  }
  void join_presentation() {
    add([](BoardSession& s) { s.join_presentation(); });
  }
  // Whether anything was sent is the session's to log.
  void summon(std::optional<std::string> target) {
    add([target = std::move(target)](BoardSession& s) { (void)s.summon(target); });
  }
  // Any other task of the session, in its place among these.
  void then(Task task) { tasks_.push_back(std::move(task)); }

  // The calls made so far, as one task; none are kept.
  [[nodiscard]] Task take() { return Task::batch(std::exchange(tasks_, {})); }

 private:
  template <class F>
  void add(F act) {
    tasks_.push_back(Task::on_board(std::move(act)));
  }
  std::vector<Task> tasks_;
};

}  // namespace varkel_shell
