// The icon and emoji picker: manifests, previews eight at a time per set, the search, the
// placed icon; and the reaction picker of a sticker.
#include <varkel_shell/tools.hpp>
#include <varkel_shell/text.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

// Previews asked for at once per set; each answer asks for the next.
constexpr std::size_t kPreviewsInFlight = 8;

Task next_preview(App& app, SvgSet set) {
  IconSet& icons = tools::icon_set(app, set);
  if (icons.pending.empty()) return Task::none();
  std::string name = std::move(icons.pending.back());
  icons.pending.pop_back();
  std::string url = tools::preview_url(app, set, name);
  return Task::call(FetchSvgThumb{set, std::move(name), std::move(url), [](SvgThumb thumb) {
                                    return Message::make<Tag::SvgThumbLoaded>(std::move(thumb));
                                  }});
}

Task manifest_loaded(App& app, SvgManifest manifest) {
  IconSet& icons = tools::icon_set(app, manifest.set);
  icons.manifest_requested = false;
  icons.pending.assign(manifest.names.rbegin(), manifest.names.rend());
  icons.lowered.clear();
  icons.lowered.reserve(manifest.names.size());
  for (const auto& name : manifest.names) icons.lowered.push_back(text::lower(name));
  icons.manifest = std::move(manifest.names);
  std::vector<Task> previews;
  while (previews.size() < kPreviewsInFlight && !icons.pending.empty()) previews.push_back(next_preview(app, manifest.set));
  return Task::batch(std::move(previews));
}

}  // namespace

Task pickers(App& app, const Message& message, BoardTasks& session) {
  switch (message.tag()) {
    case Tag::SvgManifestLoaded:
      return manifest_loaded(app, message.get<Tag::SvgManifestLoaded>());
    case Tag::SvgThumbLoaded: {
      const auto& thumb = message.get<Tag::SvgThumbLoaded>();
      tools::icon_set(app, thumb.set).thumbs.insert_or_assign(thumb.name, thumb.svg);
      return next_preview(app, thumb.set);
    }
    case Tag::SvgQuery:
      app.screen.icons.query = message.get<Tag::SvgQuery>().value;
      return Task::none();
    case Tag::SvgSetPick:
      app.screen.icons.emoji_tab = message.get<Tag::SvgSetPick>();
      return fetch_manifest(app, app.screen.icons.emoji_tab ? SvgSet::Emoji : SvgSet::Icons);
    case Tag::SvgPlace:
      // The set's atlas always goes with the name: the icon tool keeps the atlas it was last given.
      session.set_svg(message.get<Tag::SvgPlace>().value, app.screen.icons.emoji_tab);
      app.tools.active_tool = Tool::Svg;
      app.screen.open_popup.reset();
      return Task::none();
    case Tag::ReactionPick: {
      // The picked emoji goes on the note the picker was opened at, which closes.
      const auto anchor = std::exchange(app.screen.reaction_anchor, std::nullopt);
      if (anchor) session.toggle_reaction(anchor->sticker, std::string(message.get<Tag::ReactionPick>().value));
      return Task::none();
    }
    default:
      misrouted(message);
      return Task::none();
  }
}

}  // namespace varkel_shell::arms
