#include <varkel_core/yrs_map/history.hpp>

#include <varkel_base/overloaded.hpp>

namespace varkel_core::yrs_map::history {

namespace {

using nlohmann::json;

// JSON built here holds non-negative numbers as signed or unsigned integers alike.
std::optional<std::uint64_t> unsigned_of(const json& value) {
  if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<std::int64_t>() < 0)) {
    return std::nullopt;
  }
  return value.get<std::uint64_t>();
}

std::vector<std::uint64_t> ids_from_json(const json& meta, const char* key) {
  std::vector<std::uint64_t> out;
  const auto list = meta.find(key);
  if (list == meta.end() || !list->is_array()) return out;
  for (const json& id : *list) {
    if (const auto value = unsigned_of(id)) out.push_back(*value);
  }
  return out;
}

// [0, entity], [1, entity, component], [2, entity, component, field]
json path_to_json(const HistoryPath& path) {
  return std::visit(varkel_base::Overloaded{
                        [](const HistoryPath::Entity& p) { return json::array({0, p.entity}); },
                        [](const HistoryPath::Component& p) { return json::array({1, p.entity, p.component}); },
                        [](const HistoryPath::Field& p) { return json::array({2, p.entity, p.component, p.field}); },
                    },
                    path.value);
}

std::optional<HistoryPath> path_from_json(const json& path) {
  if (!path.is_array() || path.size() < 2 || !unsigned_of(path[0]) || !unsigned_of(path[1])) return std::nullopt;
  const auto kind = *unsigned_of(path[0]);
  const auto entity = *unsigned_of(path[1]);
  auto text = [&](std::size_t at) -> std::optional<std::string> {
    if (path.size() <= at || !path[at].is_string()) return std::nullopt;
    return path[at].get<std::string>();
  };
  if (kind == 0) return HistoryPath{HistoryPath::Entity{entity}};
  const auto component = text(2);
  if (!component) return std::nullopt;
  if (kind == 1) return HistoryPath{HistoryPath::Component{entity, *component}};
  const auto field = text(3);
  if (kind != 2 || !field) return std::nullopt;
  return HistoryPath{HistoryPath::Field{entity, *component, *field}};
}

}  // namespace

void merge_into(HistoryMeta& step, const HistoryMeta& change) {
  step.context.selection_after = change.context.selection_after;
  step.context.group = change.context.group;
  step.paths.insert(change.paths.begin(), change.paths.end());
}

nlohmann::json to_item_meta(const HistoryMeta& meta) {
  json paths = json::array();
  for (const HistoryPath& path : meta.paths) paths.push_back(path_to_json(path));
  return json{{"group", meta.context.group ? json(*meta.context.group) : json(nullptr)},
              {"paths", std::move(paths)},
              {"selection_after", json(meta.context.selection_after)},
              {"selection_before", json(meta.context.selection_before)}};
}

HistoryMeta from_item_meta(const nlohmann::json& meta) {
  HistoryMeta out;
  if (!meta.is_object()) return out;
  out.context.selection_before = ids_from_json(meta, "selection_before");
  out.context.selection_after = ids_from_json(meta, "selection_after");
  if (const auto group = meta.find("group"); group != meta.end() && group->is_string()) {
    out.context.group = group->get<std::string>();
  }
  if (const auto paths = meta.find("paths"); paths != meta.end() && paths->is_array()) {
    for (const json& path : *paths) {
      if (auto read = path_from_json(path)) out.paths.insert(std::move(*read));
    }
  }
  return out;
}

RemoteConflicts::RemoteConflicts(const HistoryPaths& remote, std::optional<std::string_view> structural_text) {
  if (structural_text) structural_text_ = std::string(*structural_text);
  for (const HistoryPath& path : remote) {
    std::visit(varkel_base::Overloaded{
                   [&](const HistoryPath::Entity& p) {
                     any_.insert(p.entity);
                     whole_.insert(p.entity);
                   },
                   [&](const HistoryPath::Component& p) {
                     any_.insert(p.entity);
                     components_.emplace(p.entity, p.component);
                   },
                   [&](const HistoryPath::Field& p) {
                     any_.insert(p.entity);
                     field_components_.emplace(p.entity, p.component);
                     fields_.emplace(p.entity, p.component, p.field);
                   },
               },
               path.value);
  }
}

bool RemoteConflicts::conflicts(const HistoryPath& path) const {
  return std::visit(
      varkel_base::Overloaded{
          [&](const HistoryPath::Entity& p) { return any_.contains(p.entity); },
          [&](const HistoryPath::Component& p) {
            const Component key{p.entity, p.component};
            const bool text = structural_text_ && p.component == *structural_text_;
            return whole_.contains(p.entity) || (!text && components_.contains(key)) ||
                   field_components_.contains(key);
          },
          [&](const HistoryPath::Field& p) {
            return whole_.contains(p.entity) || components_.contains(Component{p.entity, p.component}) ||
                   fields_.contains({p.entity, p.component, p.field});
          },
      },
      path.value);
}

bool RemoteConflicts::conflicts(const HistoryMeta& meta) const {
  for (const HistoryPath& path : meta.paths) {
    if (conflicts(path)) return true;
  }
  return false;
}

}  // namespace varkel_core::yrs_map::history
