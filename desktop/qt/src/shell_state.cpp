#include <varkel_desktop_qt/shell_state.hpp>
#include <varkel_desktop_qt/user_picture.hpp>

#include <algorithm>
#include <functional>
#include <ranges>

#include <QPainter>
#include <QSvgRenderer>

#include <varkel_base/log.hpp>
#include <varkel_desktop_qt/view_message.hpp>
#include <varkel_shell/board_screen.hpp>
#include <varkel_shell/home.hpp>
#include <varkel_shell/home_view.hpp>
#include <varkel_shell/kit.hpp>
#include <varkel_shell/share.hpp>
#include <varkel_shell/tools.hpp>
#include <varkel_shell/task_cards.hpp>

namespace varkel_desktop_qt {

using varkel_shell::Message;
using varkel_shell::Tag;

// Stores a ready image under its key. emplace leaves an existing entry alone, so the first image
// for a key stays; a picture that may change needs a new key, as refresh_home does with its
// numbered user pictures.
void ThumbStore::add(const std::string& key, QImage image) {
  std::lock_guard lock(mutex_);
  images_.emplace(QString::fromStdString(key), std::move(image));
}

// Takes raw RGBA bytes with four bytes a pixel and no padding between rows. The first image under
// a key stays here too.
void ThumbStore::add(const std::string& board_id, const varkel_shell::Image& image) {
  const auto width = static_cast<int>(image.width);
  const auto height = static_cast<int>(image.height);
  // QImage would read width * 4 bytes for each of the height rows without knowing where the buffer
  // ends, so a size that does not match exactly is dropped and the key stays absent. A 2 by 3
  // image, for instance, must bring 2 * 3 * 4 = 24 bytes.
  if (image.rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return;
  // A copy of its own: the state's bytes may go while the image is drawn.
  QImage copy = QImage(image.rgba.data(), width, height, width * 4, QImage::Format_RGBA8888).copy();
  // Locked after the pixels are copied, so a reader waits for the map insertion and not for the
  // copy.
  std::lock_guard lock(mutex_);
  images_.emplace(QString::fromStdString(board_id), std::move(copy));
}

bool ThumbStore::contains(const std::string& board_id) const {
  std::lock_guard lock(mutex_);
  return images_.contains(QString::fromStdString(board_id));
}

// Returned by value: QImage shares its pixels by reference count, so the caller can go on using
// the result after the lock is released. An unknown key gives a null image.
QImage ThumbStore::image(const QString& board_id) const {
  std::lock_guard lock(mutex_);
  const auto found = images_.find(board_id);
  return found == images_.end() ? QImage() : found->second;
}

// Qt Quick may ask for images outside the GUI thread, which is why the store behind this call
// locks its map.
QImage ThumbProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
  QImage image = store_->image(id);
  // Reports the stored size, taken before scaling, as Qt expects the image's original size here.
  if (size != nullptr) *size = image.size();
  // Scaling keeps the proportions, so the result can be smaller than asked on one side: a 400 by
  // 200 image requested at 100 by 100 comes back as 100 by 50. A null image is passed on unscaled.
  if (!image.isNull() && requested.isValid()) image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

namespace {

QString text_of(const std::string& text) { return QString::fromStdString(text); }

// A closed choice by its name.
template <class E, std::size_t N>
QString named(const std::array<std::string_view, N>& names, E value) {
  // The name is a string_view, which need not end in a zero byte, so it is converted by its
  // length.
  const auto name = varkel_shell::choice_name(names, value);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

namespace screen = varkel_shell::board_screen;

// The tool popups' settings as they read them.
QVariantMap tool_settings_view(const varkel_shell::ToolSettings& tools) {
  // The keys are the names the views look up, so renaming one here has to be matched there. Closed
  // choices go out by name and not by number, which keeps the views independent of the enums'
  // order.
  return QVariantMap{{"penColor", text_of(tools.pen_color)},
                     {"penThickness", tools.pen_thickness},
                     {"hlColor", text_of(tools.highlighter_color)},
                     {"hlThickness", tools.highlighter_thickness},
                     {"hlOpacity", tools.highlighter_opacity},
                     {"fdColor", text_of(tools.freedraw_color)},
                     {"fdSize", tools.freedraw_size},
                     {"fdThinning", tools.freedraw_thinning},
                     {"fdSmoothing", tools.freedraw_smoothing},
                     {"shapeKind", named(varkel_shell::tool_popups::kShapeKinds, tools.shape_type)},
                     {"lineKind", named(varkel_shell::tool_popups::kLineTypes, tools.line_type)},
                     {"lineArrow", tools.line_arrow},
                     {"selectMode", named(varkel_shell::tool_popups::kSelectModes, tools.select_mode)},
                     {"stickerColor", text_of(tools.sticker_color)},
                     {"stickerStack", tools.sticker_stack},
                     {"framePreset", text_of(tools.frame_size)},
                     {"tableRows", tools.table_rows},
                     {"tableCols", tools.table_cols}};
}

// The custom colour picker and the user's colour lists.
QVariantMap color_picker_view(const varkel_shell::ColorChoice& colors) {
  // Copies a colour list into a QStringList, keeping its order and any duplicates.
  const auto texts = [](const std::vector<std::string>& list) {
    QStringList out;
    for (const auto& each : list) out.push_back(text_of(each));
    return out;
  };
  return QVariantMap{{"open", colors.picker_open},
                     {"hue", colors.hue},
                     {"saturation", colors.saturation},
                     {"value", colors.value},
                     {"hexInput", text_of(colors.hex_input)},
                     {"customColors", texts(colors.custom)},
                     {"recentColors", texts(colors.recent)}};
}

// Builds the part of the board view that comes straight from the app state. The loaded flag, the
// tool settings, the colour picker and the icon cells are left for publish_board_screen, which has
// the caches and stores they need.
BoardScreenView board_screen_view(const varkel_shell::App& app) {
  BoardScreenView view;
  view.current_tool = named(varkel_shell::kTools, app.tools.active_tool);
  // An absent optional goes out as an empty string, here and for the errors, the board menu and
  // the like below, so the views test for empty text.
  view.open_tool_popup = text_of(app.screen.open_popup.value_or(""));
  if (app.media.upload_progress) view.upload_percent = static_cast<int>(*app.media.upload_progress);
  // Runs after the percentage has been taken over and tests for zero or more, so that 0 still
  // counts as a running upload. A value of 42 reads "Загрузка… 42%"; the last percent sign
  // survives because arg replaces only a percent sign followed by a number.
  if (view.upload_percent >= 0) view.upload_text = QStringLiteral("Загрузка… %1%").arg(view.upload_percent);
  view.upload_error = text_of(app.media.upload_failure.value_or(""));
  view.title_box_width = screen::title_box_width(app);
  if (app.screen.open_popup) view.tool_popup_offset = screen::tool_popup_offset(*app.screen.open_popup);
  view.load_error = text_of(app.screen.load_error.value_or(""));
  view.title = text_of(std::string(screen::shown_title(app)));
  view.title_editing = app.screen.title_editing;
  view.title_draft = text_of(app.screen.title_draft);
  const auto& board = app.screen.view;
  view.can_undo = board.can_undo;
  view.can_redo = board.can_redo;
  view.zoom_label = QStringLiteral("%1%  ▾").arg(board.zoom_percent);
  view.zoom_menu_open = app.screen.zoom_menu_open;
  view.board_menu = text_of(app.screen.open_menu.value_or(""));
  // The active index may lie past the open tabs, for example when there are none, and a tab may
  // have no board. Both cases give nullopt.
  const auto active = app.tabs.active < app.tabs.open.size() ? app.tabs.open[app.tabs.active].board_id : std::nullopt;
  // Without an active board the lookup yields end(), which the next statement treats like a board
  // that has no timer: not shown.
  const auto timer = active ? app.timers.find(*active) : app.timers.end();
  view.timer_shown = timer != app.timers.end() && timer->second.shown;
  view.svg_emoji = app.screen.icons.emoji_tab;
  view.svg_query = text_of(app.screen.icons.query);
  // The screen is the board's view; a board without one yet has the banners at the top left.
  const varkel_shell::Vec2 screen_size{board.viewport.width, board.viewport.height};
  // Both banners go through the same placement and differ just in the width they pass in.
  const auto place = [&](float width) {
    const auto at = screen::upload_banner_place(screen_size.x, screen_size.y, width);
    return QPointF(at.x, at.y);
  };
  view.progress_banner_at = place(screen::kProgressBannerWidth);
  view.error_banner_at = place(screen::kErrorBannerWidth);
  // The picker needs a camera: a view of some size.
  if (app.screen.reaction_anchor && board.viewport.width > 0.0F && board.viewport.height > 0.0F) {
    // The anchor is kept as a point that needs the camera to be placed, so the picker's position
    // is worked out again on each call and follows panning and zooming.
    const screen::Camera camera{board.camera.x, board.camera.y, board.zoom, board.viewport.width, board.viewport.height};
    const auto at = screen::reaction_picker_place(app.screen.reaction_anchor->point, camera, screen_size.x, screen_size.y);
    view.picker_shown = true;
    view.picker_at = QPointF(at.x, at.y);
  }
  view.remote_cursors_shown = board.remote_cursors_shown;
  return view;
}

// The share fields as the dialog reads them; names, e-mails and the link stay plain text.
QVariantMap share_view(const varkel_shell::App& app) {
  // Stands in for the fields while no dialog is open, so the map below has the same keys either
  // way and the views need no separate closed case.
  static const varkel_shell::ShareFields closed;
  const auto& share = app.sharing.dialog ? *app.sharing.dialog : closed;
  const auto text = [](const std::string& value) { return QString::fromStdString(value); };
  QVariantList results;
  for (const auto& user : varkel_shell::listed_users(share.results)) {
    results.push_back(QVariantMap{{"id", text(user.id)}, {"username", text(user.username)}, {"email", text(user.email)}});
  }
  QVariantList members;
  for (const auto& member : varkel_shell::listed_members(share.members)) {
    // A role with no matching choice gives an empty string; the member is still listed.
    const auto choice = varkel_shell::member_role_choice(member.role);
    members.push_back(QVariantMap{{"userId", text(member.user_id)},
                                  {"username", text(member.username)},
                                  {"email", text(member.email)},
                                  {"initial", text(varkel_shell::member_initial(member).value_or(""))},
                                  {"role", choice ? text(std::string(varkel_shell::role_wire(*choice))) : QString()}});
  }
  const auto snippet = varkel_shell::share_embed_snippet(app.config.asset_base_url, share.board_id, share.embed_token);
  // The roles and the link access use their wire names, the same spelling for the members and for
  // the invitation. A snippet that cannot be made is sent as empty text.
  return {{"isOwner", share.is_owner},
          {"link", text(varkel_shell::share_board_link(app.config.asset_base_url, share.board_id))},
          {"snippet", text(snippet.value_or(""))},
          {"search", text(share.search)},
          {"results", results},
          {"inviteRole", text(std::string(varkel_shell::role_wire(share.invite_role)))},
          {"linkAccess", text(std::string(varkel_shell::access_wire(share.link_access)))},
          {"linkCopied", share.link_copied},
          {"embedOpen", share.embed_open},
          {"embedCopied", share.embed_copied},
          {"busy", share.busy},
          {"members", members}};
}

// The task card's panels as its sub-popups read them, with the first selected card's choices;
// labels and names stay plain text.
QVariantMap task_cards_view(const varkel_shell::App& app, const std::function<QString(const std::string&)>& picture) {
  // The picture function turns an avatar's address into an image link, or into an empty string
  // while the picture is not in the store. Passing it in keeps this function free of the store.
  const auto& tc = app.tc;
  const auto text = [](std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); };
  // Statuses and tags share one shape, so one converter serves both lists.
  const auto entries = [&](const std::vector<varkel_shell::TcTag>& list) {
    QVariantList out;
    for (const auto& entry : list) out.push_back(QVariantMap{{"id", text(entry.id)}, {"label", text(entry.label)}, {"color", text(entry.color)}});
    return out;
  };
  QVariantList members;
  for (const auto& member : tc.members)
    members.push_back(QVariantMap{{"id", text(member.id)},
                                  {"name", text(member.name)},
                                  {"initials", text(varkel_shell::task_cards::initials(member.name))},
                                  {"color", text(member.color)},
                                  {"picture", member.avatar_url ? picture(*member.avatar_url) : QString()}});
  // With nothing selected a default card is used, so the "card" entry is present in either case.
  const auto card = app.selection.current ? app.selection.current->task_card_ui() : varkel_shell::TaskCardUi{};
  QStringList tag_ids;
  for (const auto& tag : card.tags) tag_ids.push_back(text(tag.id));
  // The date texts go out as typed along with a separate faulty flag, so a half-typed date stays
  // in its field while the view marks it.
  return {{"statuses", entries(tc.statuses)},
          {"tags", entries(tc.tags)},
          {"members", members},
          {"projectId", text(tc.project_id.value_or(""))},
          {"editing", text(tc.editing.value_or(""))},
          {"editorLabel", text(tc.editor_label)},
          {"adding", text(tc.adding.value_or(""))},
          {"newLabel", text(tc.new_label)},
          {"newColor", text(tc.new_color)},
          {"startInput", text(tc.start_input)},
          {"endInput", text(tc.end_input)},
          {"startFaulty", varkel_shell::task_cards::date_input_faulty(tc.start_input)},
          {"endFaulty", varkel_shell::task_cards::date_input_faulty(tc.end_input)},
          {"card", QVariantMap{{"status", text(card.status)}, {"tagIds", tag_ids}, {"assignee", text(card.assignee)}}}};
}

}  // namespace

namespace {

// Whether the map's keys differ from those held, taking them when they do: the images of a store
// filled from the map need looking at only then.
template <class Map>
bool keys_moved(const Map& map, std::vector<std::string>& held) {
  // Compares keys in the map's own order and leaves the images unread, which is much cheaper than
  // comparing pixels. With a and b held, a map of a, b and c differs; an image replaced under an
  // old key does not count as a change.
  if (std::ranges::equal(map | std::views::keys, held)) return false;
  const auto keys = map | std::views::keys;
  // The new keys are taken at once, so the next call with the same map returns false. A caller
  // that gets true has to act on it then, as it will not be told again.
  held.assign(keys.begin(), keys.end());
  return true;
}

// One {id, name} per loaded project.
QVariantList project_option_list(const varkel_shell::App& app) {
  // Keeps the order that project_options gives. It runs through a cache keyed on the loaded
  // projects, so what it reads should depend on those projects alone.
  QVariantList options;
  for (const auto& option : varkel_shell::project_options(app))
    options.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(option.id)},
                                  {QStringLiteral("name"), QString::fromStdString(option.name)}});
  return options;
}

}  // namespace

// Publishes the app state piece by piece. The order matters for pictures: avatars are stored
// before the task cards and the top bar are built, because both link to a picture only if the
// store already has it.
void ShellState::refresh(const varkel_shell::App& app) {
  const auto& providers = app.sign_in.providers;
  publish(auth_, AuthView{app.sign_in.auth == varkel_shell::AuthState::SignedIn, providers.google, providers.yandex,
                          providers.vk});
  // assign tells whether the rows changed, and just then is the notification counted. The rows are
  // set before the active index is published, so that the index refers to the new list.
  if (tab_strip_.tabs()->assign(tab_rows(app.tabs.open))) ++notifications_;
  // A hovered index of -1 means that no tab is under the pointer.
  publish(tab_strip_, TabStripView{static_cast<int>(app.tabs.active),
                                   app.tabs.hovered ? static_cast<int>(*app.tabs.hovered) : -1});
  // The values are matched by position, and several neighbours are of the same type, so swapping
  // two of them would still compile. Their order must follow that of the view struct's fields.
  LoginView login{app.sign_in.auth == varkel_shell::AuthState::Checking,
                  app.sign_in.retry_ms.has_value(),
                  app.sign_in.email_form,
                  app.sign_in.busy,
                  QString::fromStdString(app.sign_in.email_input),
                  QString::fromStdString(app.sign_in.password_input),
                  QString::fromStdString(app.sign_in.error.value_or(""))};
  publish(login_, std::move(login));
  if (keys_moved(app.home.thumbs, thumb_keys_)) {
    for (const auto& [board_id, image] : app.home.thumbs) {
      // The store would refuse a second image for the key anyway, but only after copying its
      // pixels. Asking first saves that copy for each board that is already there.
      if (!thumbs_->contains(board_id)) thumbs_->add(board_id, image);
    }
  }
  const auto& create_project = app.home.create_project;
  const auto& create_board = app.home.create_board;
  // Two levels of absence, no import dialog and a dialog with no file chosen yet, fold into one
  // empty optional that the path and the file name below both test.
  const auto import_file = app.home.import ? app.home.import->file : std::nullopt;
  // Filled by position like the login view. For a dialog that is not open, its flags are false and
  // its texts empty. The project options come from a cache keyed on the loaded projects, so typing
  // in a dialog does not rebuild them.
  HomeDialogsView dialogs{create_project.has_value(),
                          create_project && create_project->busy,
                          QString::fromStdString(create_project ? create_project->name : ""),
                          create_board.has_value(),
                          create_board && create_board->busy,
                          QString::fromStdString(create_board ? create_board->name : ""),
                          QString::fromStdString(app.home.create_board_project ? app.home.create_board_project->name : ""),
                          app.home.import.has_value(),
                          app.home.import && app.home.import->busy,
                          QString::fromStdString(app.home.import_project ? app.home.import_project->name : ""),
                          import_file ? QString::fromStdString(import_file->string()) : QString(),
                          import_file ? QString::fromStdString(import_file->filename().string()) : QString(),
                          app.home.create_board_visibility == varkel_shell::VisOpt::Public ? QStringLiteral("public")
                                                                                      : QStringLiteral("private"),
                          project_options_.of(app.home.projects, [&](const auto&) { return project_option_list(app); }),
                          app.home.menus.rename.has_value(),
                          app.home.menus.rename && app.home.menus.rename->is_project,
                          app.home.menus.rename && app.home.menus.rename->saving,
                          QString::fromStdString(app.home.menus.rename ? app.home.menus.rename->text : ""),
                          app.home.menus.delete_confirm.has_value(),
                          app.home.menus.delete_confirm ? QString::fromStdString(app.home.menus.delete_confirm->id) : QString(),
                          app.home.menus.delete_confirm ? QString::fromStdString(app.home.menus.delete_confirm->title) : QString()};
  publish(dialogs_, std::move(dialogs));
  // Starts from the view already held, so that the dialog's fields are carried over when they are
  // not made again below.
  auto sharing = sharing_.view();
  sharing.open = app.sharing.dialog.has_value();
  // A closed dialog shows the same fields every time: they are made once.
  if (app.sharing.dialog || !share_closed_) {
    // While the dialog is open the flag is false and the fields are remade on each refresh. The
    // first refresh after closing finds it still false, builds the closed fields once and sets it;
    // later ones skip the work until the dialog opens again.
    share_closed_ = !app.sharing.dialog;
    sharing.dialog = share_view(app);
  }
  publish(sharing_, std::move(sharing));
  const auto& editor = app.embed_editor;
  EmbedEditorView embed{editor.has_value(), QString::fromStdString(editor ? editor->content : ""),
                        QString::fromStdString(editor ? editor->error.value_or("") : "")};
  publish(embed_, std::move(embed));
  // Same scheme as for the board thumbnails, with the key derived from the picture's address. The
  // links made below and in publish_top_bar use the same avatar_key, so the two sides have to stay
  // in step.
  if (keys_moved(app.pictures.images, picture_keys_)) {
    for (const auto& [url, image] : app.pictures.images) {
      const auto key = user_picture::avatar_key(url).toStdString();
      if (!avatars_->contains(key)) avatars_->add(key, image);
    }
  }
  // Gives a link only for a picture the store holds. A member whose picture is still on its way
  // gets an empty string and not a link that fails to load.
  const auto picture = [this](const std::string& url) {
    const auto key = user_picture::avatar_key(url);
    return avatars_->contains(key.toStdString()) ? QStringLiteral("image://avatars/") + key : QString();
  };
  auto card = app.selection.current ? app.selection.current->task_card_ui() : varkel_shell::TaskCardUi{};
  // Building the map is the costly part, so its sources are compared first. The picture count is
  // one of them because an avatar that arrives later changes a member's link while the panels and
  // the card stay the same.
  if (!task_cards_source_ || task_cards_source_->panels != app.tc || task_cards_source_->card != card ||
      task_cards_source_->pictures != app.pictures.images.size()) {
    task_cards_source_ = TaskCardsSource{app.tc, std::move(card), app.pictures.images.size()};
    // Changed sources can still give an equal map, for example when the new picture belongs to
    // nobody in the list. This second comparison keeps the signal for real changes.
    if (auto cards = task_cards_view(app, picture); cards != task_cards_) {
      task_cards_ = std::move(cards);
      ++notifications_;
      Q_EMIT taskCardsChanged();
    }
  }
  refresh_home(app);
  // These fields are the app's half of the top bar. They are set before publish_top_bar, which
  // joins them with the board's half.
  app_top_bar_.presence_open = app.screen.presence_open;
  app_top_bar_.support_open = app.support.dialog.has_value();
  app_top_bar_.support_sending = app.support.dialog && app.support.dialog->sending;
  app_top_bar_.support_message = QString::fromStdString(app.support.message.value_or(""));
  app_top_bar_.support_message_ok = app.support.message_ok;
  publish_top_bar();
  publish_board_screen(app);
  if (selection_toolbar_.controls()->assign(app.selection.bar.items)) ++notifications_;
  publish(selection_toolbar_, selection_toolbar_view(app));
}

void ShellState::publish_board_screen(const varkel_shell::App& app) {
  // Starts from the app's part and adds what depends on this object: its caches, the loaded flag
  // and the stored icon previews.
  auto view = board_screen_view(app);
  // Moved only by the user's choices: made then and shared otherwise, which keeps comparing the
  // views cheap too.
  view.tool_settings = tool_settings_.of(app.tools, tool_settings_view);
  view.color_picker = color_picker_.of(app.colors, color_picker_view);
  // The flag comes from set_board_loaded and not from the app state. Without this line a refresh
  // would put the view's default in its place.
  view.loaded = board_loaded_;
  // Listing cells may parse and draw icons, so it is done just while the icon popup is open.
  if (app.screen.open_popup == "svg") view.svg_cells = svg_cells(app);
  const auto& set = varkel_shell::tools::shown_set(app);
  // No manifest means the set is still loading. With a manifest, an empty cell list is a search
  // without matches, so this test has to come first to tell the two apart.
  if (!set.manifest)
    view.svg_status = QStringLiteral("Загрузка…");
  else if (view.svg_cells.isEmpty())
    view.svg_status = QStringLiteral("Ничего не найдено");
  publish(board_screen_, std::move(view));
  const auto& board = app.screen.view;
  // Hidden cursors are published as an empty list, which clears any that were on screen before.
  if (remote_cursors_.assign_in_place(board.remote_cursors_shown ? cursor_rows(board.remote_cursors) : std::vector<CursorRow>{}))
    ++notifications_;
}

namespace {

// A preview drawn at twice the cell's size; a document that draws nothing is left out.
constexpr int kSvgThumbPixels = 56;

// Returns nullopt for a document the renderer cannot parse, so nothing is stored for it.
std::optional<QImage> draw_svg(const varkel_shell::Bytes& document) {
  QSvgRenderer renderer(QByteArray(reinterpret_cast<const char*>(document.data()), static_cast<qsizetype>(document.size())));
  if (!renderer.isValid()) return std::nullopt;
  QImage image(kSvgThumbPixels, kSvgThumbPixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels. Clearing them keeps the parts the icon does not cover
  // transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

}  // namespace

// Gives one cell per icon that the browser lists, in row order but flattened into a single list.
// Previews are drawn on first need and then served from the store.
QVariantList ShellState::svg_cells(const varkel_shell::App& app) {
  const auto& set = varkel_shell::tools::shown_set(app);
  QVariantList cells;
  if (!set.manifest) return cells;
  // The prefix keeps an emoji and an icon of the same name from sharing one stored preview.
  const QString prefix = app.screen.icons.emoji_tab ? QStringLiteral("e") : QStringLiteral("i");
  for (const auto& row : varkel_shell::board_screen::icon_browser_rows(app)) {
    for (const std::size_t index : row) {
      // The rows hold positions in the manifest and are used without a range check, so both must
      // come from the same set.
      const auto& name = (*set.manifest)[index];
      // The name is hex-encoded because the key becomes part of an image link, where a slash, a
      // space or a percent sign would change its meaning. An emoji named "ab" gets the key
      // "e6162".
      const auto key = (prefix + QString::fromStdString(name).toUtf8().toHex()).toStdString();
      QString image;
      // An icon whose bytes are absent or empty is still listed, with its name and an empty image
      // link, and gets its preview on a later call once the bytes are there.
      if (const auto thumb = set.thumbs.find(name); thumb != set.thumbs.end() && !thumb->second.empty()) {
        if (!svg_thumbs_->contains(key)) {
          // A document that cannot be parsed leaves the key absent, so the check below gives no
          // link and the next call tries it again.
          if (auto drawn = draw_svg(thumb->second)) svg_thumbs_->add(key, std::move(*drawn));
        }
        if (svg_thumbs_->contains(key)) image = QStringLiteral("image://svgthumbs/") + QString::fromStdString(key);
      }
      cells.push_back(QVariantMap{{QStringLiteral("name"), QString::fromStdString(name)}, {QStringLiteral("image"), image}});
    }
  }
  return cells;
}

namespace {

QString from(const std::string& text) { return QString::fromStdString(text); }

// A menu target's favourite mark, not set while the list is not here or lacks the target.
template <class Items>
bool favourite(const std::optional<Items>& items, const std::string& id) {
  // Written once for boards and projects: it needs just an id to search by and an is_favorite
  // mark.
  if (!items) return false;
  const auto found = std::ranges::find(*items, id, &Items::value_type::id);
  return found != items->end() && found->is_favorite;
}

QPointF point(varkel_shell::Vec2 at) { return {at.x, at.y}; }

}  // namespace

void ShellState::refresh_home(const varkel_shell::App& app) {
  namespace view = varkel_shell::home_view;
  // Worked out before the held picture is overwritten, because the user view below needs the
  // answer as well.
  const bool picture_moved = app.account.picture != user_picture_;
  if (picture_moved) {
    user_picture_ = app.account.picture;
    // Each new picture gets a fresh number, say "user-1" and then "user-2". The store keeps the
    // first image for a key, and a changed link also makes Qt Quick load the picture again instead
    // of showing a cached one.
    if (user_picture_) avatars_->add("user-" + std::to_string(++user_pictures_), *user_picture_);
  }
  // The user_made_ flag forces the first publish. Otherwise a start with nobody signed in could
  // equal the held source, and the view for that case would not be made.
  if (picture_moved || !user_made_ || app.sign_in.user != user_source_) {
    user_made_ = true;
    user_source_ = app.sign_in.user;
    const auto name = view::shown_name(app.sign_in.user);
    // The link uses the number just raised above, so it names the newest picture. With no picture
    // it is empty and the initial is there to show.
    publish(user_,
            HomeUserView{from(name), app.sign_in.user ? from(app.sign_in.user->email) : QString(),
                         from(view::avatar_initial(name).value_or("")),
                         user_picture_ ? QStringLiteral("image://avatars/user-%1").arg(user_pictures_) : QString()});
  }
  // Built from scratch on each call, so a menu that has closed falls back to the struct's defaults
  // without being reset.
  HomeMenusView menus;
  menus.account_open = app.account.menu_open;
  if (app.home.menus.board) {
    menus.board_open = true;
    menus.board_id = from(app.home.menus.board->id);
    menus.board_title = from(app.home.menus.board->name);
    // The position is worked out from the anchor, the window size and the menu's height, so it
    // follows a window that is resized while the menu is open.
    menus.board_at = point(view::menu_position(app.home.menus.board_anchor, app.window.size, view::kBoardMenuHeight));
    menus.board_favorite = favourite(app.home.boards, app.home.menus.board->id);
  }
  if (app.home.menus.project) {
    menus.project_open = true;
    menus.project_id = from(app.home.menus.project->id);
    menus.project_name = from(app.home.menus.project->name);
    menus.project_at = point(view::menu_position(app.home.menus.project_anchor, app.window.size, view::kProjectMenuHeight));
    menus.project_favorite = favourite(app.home.projects, app.home.menus.project->id);
  }
  publish(menus_, std::move(menus));
  refresh_content(app);
}

namespace {

// NewestFirst leaves the switch and shares the final return with values outside the enum. Having
// no default label lets a compiler warn when a new sort order is not handled here.
QString sort_key(varkel_shell::SortBy by) {
  switch (by) {
    case varkel_shell::SortBy::ByName:
      return QStringLiteral("name");
    case varkel_shell::SortBy::OldestFirst:
      return QStringLiteral("oldest");
    case varkel_shell::SortBy::NewestFirst:
      break;
  }
  return QStringLiteral("newest");
}

QString layout_key(varkel_shell::ListLayout layout) {
  return layout == varkel_shell::ListLayout::List ? QStringLiteral("list") : QStringLiteral("grid");
}

// Dashboard is the fallback in the same way as the newest order in sort_key.
QString page_key(varkel_shell::home_content::Page page) {
  using varkel_shell::home_content::Page;
  switch (page) {
    case Page::Boards:
      return QStringLiteral("boards");
    case Page::Projects:
      return QStringLiteral("projects");
    case Page::ProjectPage:
      return QStringLiteral("project");
    case Page::Settings:
      return QStringLiteral("settings");
    case Page::Dashboard:
      break;
  }
  return QStringLiteral("dashboard");
}

}  // namespace

// The lists are made again only when what they are made from moved: a pointer crossing the
// cards changes none of it.
void ShellState::refresh_content(const varkel_shell::App& app) {
  namespace content = varkel_shell::home_content;
  // Holds what the lists are compared by. Anything else that home_content or the row builders come
  // to depend on has to be added here, or the lists would stay stale when it alone changes. The
  // thumbnail count makes a newly arrived preview rebuild the rows.
  HomeContentInputs inputs{app.home.boards,  app.home.projects, app.home.search,  app.home.section,
                           app.home.open_project, app.home.board_sort,    app.home.project_sort, app.home.board_filter,
                           app.sign_in.user ? app.sign_in.user->id : std::string(), app.home.thumbs.size()};
  if (inputs != content_inputs_) {
    content_inputs_ = std::move(inputs);
    auto made = content::home_content(app);
    std::size_t moved = 0;
    moved += dashboard_recent_.assign(home_board_rows(made.recent)) ? 1 : 0;
    moved += dashboard_starred_.assign(home_board_rows(made.starred)) ? 1 : 0;
    moved += dashboard_projects_.assign(home_project_rows(made.recent_projects)) ? 1 : 0;
    // One list of boards serves two pages. On a project's page it goes to the project list and the
    // section list is emptied; elsewhere it is the other way round. With three boards in an open
    // project, the section gets 0 rows and the project page 3.
    const bool project_page = made.page == content::Page::ProjectPage;
    auto boards = home_board_rows(made.boards);
    moved += section_boards_.assign(project_page ? std::vector<HomeBoardRow>{} : boards) ? 1 : 0;
    moved += project_page_boards_.assign(project_page ? std::move(boards) : std::vector<HomeBoardRow>{}) ? 1 : 0;
    moved += section_projects_.assign(home_project_rows(made.projects)) ? 1 : 0;
    // Adds one notification for each list whose rows really changed, from 0 to 6.
    notifications_ += moved;
  }
  // Stays outside the check above because the view modes are not among the inputs: switching
  // between grid and list must reach the view without rebuilding the rows. It follows the lists,
  // so a page being switched to finds its rows in place.
  publish(page_,
          HomePageView{page_key(content::page_of(app)),
                       QString::fromStdString(app.home.open_project ? app.home.open_project->id : std::string()),
                       QString::fromStdString(app.home.open_project ? app.home.open_project->name : std::string()),
                       sort_key(app.home.board_sort), sort_key(app.home.project_sort),
                       QString::fromStdString(app.home.board_filter.id), QString::fromStdString(app.home.board_filter.name),
                       layout_key(app.home.boards_view_mode), layout_key(app.home.projects_view_mode),
                       named(varkel_shell::kHomeSections, app.home.section), from(app.home.search),
                       app.home.boards.has_value()});
  publish(settings_,
          SettingsView{QString::fromStdString(app.account.profile_display_name), QString::fromStdString(app.account.profile_first_name),
                       QString::fromStdString(app.account.profile_last_name), QString::fromStdString(app.account.password_current),
                       QString::fromStdString(app.account.password_new), QString::fromStdString(app.account.password_confirm),
                       app.account.profile_saving, app.account.password_saving, content::profile_save_enabled(app),
                       content::password_change_enabled(app), QString::fromStdString(varkel_shell::kit::account_text(app.account.profile_message).value_or("")),
                       QString::fromStdString(varkel_shell::kit::account_text(app.account.password_message).value_or(""))});
}

// Keeps the board's half of the top bar and publishes both halves. The stored copy lets a later
// refresh, which knows only the app's half, publish a complete view.
void ShellState::set_board_top_bar(BoardTopBar board) {
  board_top_bar_ = std::move(board);
  publish_top_bar();
}

void ShellState::publish_top_bar() {
  // Works on a copy of the app's half. Adding the online users to app_top_bar_ itself would pile
  // them up from one call to the next.
  TopBarView view = app_top_bar_;
  view.zoom_percent = board_top_bar_.zoom_percent;
  view.remote_cursors_visible = board_top_bar_.remote_cursors_visible;
  for (const auto& user : board_top_bar_.online_users) {
    QString avatar;
    if (user.profile_picture_url) {
      const auto key = user_picture::avatar_key(*user.profile_picture_url);
      // Looked up on each publish, so a picture that arrives after the user list appears at the
      // next refresh without new data from the board.
      if (avatars_->contains(key.toStdString())) avatar = QStringLiteral("image://avatars/") + key;
    }
    view.online_users.push_back(QVariantMap{{QStringLiteral("userId"), QString::fromStdString(user.user_id)},
                                            {QStringLiteral("name"), QString::fromStdString(user.display_name)},
                                            {QStringLiteral("avatar"), avatar}});
  }
  publish(top_bar_, std::move(view));
}

void ShellState::set_board_loaded(bool loaded) {
  // Stored before the early return, since publish_board_screen reads this field on the next
  // refresh.
  board_loaded_ = loaded;
  if (loaded == board_screen_.loaded()) return;
  // Changes one field of the view already published, as no App is at hand here to build it anew.
  auto view = board_screen_.view();
  view.loaded = loaded;
  publish(board_screen_, std::move(view));
}

// Checks and converts a view's message before posting it. One that cannot be converted is dropped,
// and the calling view is not told.
void Shell::send(const QString& tag, const QVariant& payload) {
  auto message = view_message(tag, payload);
  if (message) {
    post_(std::move(*message));
    return;
  }
  // Warns once per tag, so a view that repeats a bad message, say on each pointer move, does not
  // flood the log. A later failure of the same tag for another reason is not logged either, but a
  // valid message with that tag is still posted.
  if (refused_.contains(tag)) return;
  refused_.insert(tag);
  varkel_base::log::logger("varkel::desktop")
      ->warn("a view's message {} was not sent: {}", tag.toStdString(), describe(message.error()));
}

}  // namespace varkel_desktop_qt
