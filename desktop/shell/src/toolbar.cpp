/*
 * Turns the selection into a row of toolbar items and works out where the bar, its open sub-popup
 * and the link popup go. build_toolbar chooses the controls in a fixed order, with one helper for
 * each group adding to a shared Bar. place_toolbar then measures those items and puts each popup
 * under the item whose anchor matches. One key therefore ties a button together: it is sent in the
 * menu message, stored as the anchor and compared with the open sub-popup. Items only carry
 * messages; the state itself is read and not changed here.
 */
#include <varkel_shell/toolbar.hpp>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <varkel_shell/kit.hpp>

namespace varkel_shell {

namespace {

// toolbar_width and anchor_x both count this gap and the padding, which keeps a popup's position
// in step with the measured bar.
constexpr float kGap = 6.0F;
constexpr float kPadding = 6.0F;
constexpr float kBarHeight = 40.0F;
// Free space between the selection's box and the bar, whether the bar sits above or below it.
constexpr float kBarGap = 22.0F;
constexpr float kEdge = 8.0F;
constexpr float kPopupWidth = 240.0F;
// Counted from the top of the bar, so a popup starts 4 below a bar that is 40 high.
constexpr float kBelowBar = 44.0F;

// The font ids the bar can show; text_controls falls back to roboto for an id that is not in this
// list.
constexpr std::array<std::string_view, 11> kFonts{"roboto", "noto-sans", "times", "source-code-pro",
                                                  "roboto-condensed", "inter", "open-sans", "montserrat",
                                                  "oswald", "shantell-sans", "comic-sans-ms"};

Message menu(std::string_view key) { return Message::make<Tag::SelMenuToggle>(Option{std::string(key)}); }

// The width is fixed here from the control. Changing item.control afterwards leaves the width as
// it was, so a replacement needs the same nominal width.
ToolbarItem item_of(ToolbarControl control, std::optional<Message> message = std::nullopt) {
  ToolbarItem item;
  item.control = control;
  item.width = nominal_width(control);
  item.message = std::move(message);
  return item;
}

ToolbarItem icon_item(Icon icon, std::optional<Message> message, std::string_view tooltip) {
  auto item = item_of(ToolbarControl::IconButton, std::move(message));
  item.icon = icon;
  item.tooltip = tooltip;
  return item;
}

ToolbarItem text_item(ToolbarControl control, std::string label, std::optional<Message> message = std::nullopt) {
  auto item = item_of(control, std::move(message));
  item.label = std::move(label);
  return item;
}

// The items in order, each sub-popup button active while its sub-popup is open.
class Bar {
 public:
  // Only a reference is kept, so the optional passed in must outlive the Bar.
  explicit Bar(const std::optional<std::string>& open) : open_(open) {}

  void add(ToolbarItem item) { items_.push_back(std::move(item)); }
  // An icon button with the tip its icon has, or none.
  void icon(Icon icon, Message message, bool active = false) {
    add(with_active(icon_item(icon, std::move(message), kit::tb_tip(icon)), active));
  }
  void icon_without_tip(Icon icon, Message message, bool active = false) {
    add(with_active(icon_item(icon, std::move(message), {}), active));
  }
  // A button that opens its sub-popup.
  void opener(Icon icon, std::string_view key, bool with_tip = true) {
    add(opening(icon_item(icon, menu(key), with_tip ? kit::tb_tip(icon) : std::string_view{}), key));
  }
  void swatch(std::string colour, std::string_view key) {
    add(opening(text_item(ToolbarControl::Swatch, std::move(colour), menu(key)), key));
  }
  void labelled(ToolbarControl control, std::string label, std::string_view key) {
    add(opening(text_item(control, std::move(label), menu(key)), key));
  }
  void separator() { add(item_of(ToolbarControl::Separator)); }
  [[nodiscard]] std::size_t size() const { return items_.size(); }
  // Moves the items out, so this is the last call to make on a Bar.
  [[nodiscard]] std::vector<ToolbarItem> take() { return std::move(items_); }

 private:
  static ToolbarItem with_active(ToolbarItem item, bool active) {
    item.active = active;
    return item;
  }
  // The anchor has to equal the key in the button's menu message: anchor_x searches for it to
  // place the popup, and the same key decides whether the button looks active.
  [[nodiscard]] ToolbarItem opening(ToolbarItem item, std::string_view key) const {
    item.anchor = key;
    item.active = open_ && *open_ == key;
    return item;
  }
  const std::optional<std::string>& open_;
  std::vector<ToolbarItem> items_;
};

// An arrow value other than the three tested, an empty one included, reads as None.
std::string arrow_word(std::string_view arrow) {
  if (arrow == "both") return "Both";
  if (arrow == "end") return "End";
  if (arrow == "start") return "Start";
  return "None";
}

void layout_controls(Bar& bar, const SelectionState& selection) {
  const auto ui = selection.layout_ui();
  // A sort key without a display pair is shown as the key itself. The label refers into ui either
  // way, so ui must live until the button is built.
  const auto pair = std::ranges::find(ui.sort_keys, ui.sort_key, &std::pair<std::string, std::string>::first);
  const std::string& label = pair == ui.sort_keys.end() ? ui.sort_key : pair->second;
  bar.labelled(ToolbarControl::SortPick, fmt::format("Sort: {}", label), "layout-sort");
  // A manual order has no direction, so the direction picker is left out. For other keys, any
  // direction but "desc" reads as Asc.
  if (ui.sort_key != "manual")
    bar.labelled(ToolbarControl::DirPick, fmt::format("Dir: {}", ui.sort_dir == "desc" ? "Desc" : "Asc"), "layout-dir");
}

void draw_controls(Bar& bar, const SelectionState& selection, const DrawKind& kind) {
  // Every kind but a line gets a single style button, with the kind's own name as the sub-popup
  // key. A line has separate buttons for its arrow, style and colour.
  if (kind.kind != "line") {
    bar.opener(Icon::Style, kind.kind);
    return;
  }
  const auto ui = selection.draw_ui(kind.plugin);
  bar.labelled(ToolbarControl::TextButton, arrow_word(ui.arrow), "line-arrow");
  bar.opener(Icon::LineStyle, "line-style");
  bar.swatch(ui.color, "line-color");
}

void text_controls(Bar& bar, const SelectionState& selection, const ToolbarInputs& inputs) {
  const auto ui = selection.text_ui();
  // The fallback is chosen once, so the font label and the loading check below speak of the same
  // font.
  const std::string_view font =
      std::ranges::find(kFonts, ui.font_id) == kFonts.end() ? std::string_view("roboto") : std::string_view(ui.font_id);
  bar.labelled(ToolbarControl::Font, std::string(kit::font_label(font)), "font");
  // While it shows, the spinner makes the bar 28 wider, 22 for itself and 6 for a gap, and every
  // later button and its popup move right by as much.
  if (inputs.view.font_is_loading(font)) bar.add(item_of(ToolbarControl::Spinner));
  // The message carries the new size and not a difference: from 14 it sends 12, while from 5 it
  // sends 4, the smallest size this button gives.
  bar.add(text_item(ToolbarControl::Step, "−", Message::make<Tag::SelSizeStep>(std::max(ui.font_size - 2, 4))));
  // The field shows the text handed in by the caller, which is separate from the selection's
  // ui.font_size used by the two step buttons.
  bar.add(text_item(ToolbarControl::SizeInput, inputs.size_input));
  bar.add(text_item(ToolbarControl::Step, "+", Message::make<Tag::SelSizeStep>(ui.font_size + 2)));
  bar.separator();
  bar.opener(Icon::Typeface, "text-deco");
  bar.opener(Icon::AlignLeft, "text-halign");
  bar.opener(Icon::ValignMiddle, "text-valign");
  bar.opener(Icon::TextRotation, "text-rotation", false);
  bar.opener(Icon::LineSpacing, "text-lh");
  bar.separator();
  bar.opener(Icon::TextColor, "text-color");
  bar.opener(Icon::TextHighlight, "text-bg");
  // The text background is offered for a lone text entity; several items, or one of another type
  // that shows text controls, go without it.
  if (selection.items.size() == 1 && selection.items.front().entity_type == "text")
    bar.opener(Icon::TextBackground, "text-fill");
  bar.separator();
  bar.icon(Icon::BulletList, Message::make<Tag::SelTextList>(Option{"bulletList"}));
  bar.icon(Icon::NumberList, Message::make<Tag::SelTextList>(Option{"numberedList"}));
}

void shape_controls(Bar& bar, const SelectionState& selection, bool single_frame) {
  bar.opener(Icon::Stroke, "stroke");
  bar.opener(Icon::Fill, "fill");
  // Title colours belong to one selected frame, so other shapes stop at stroke and fill.
  if (!single_frame) return;
  const auto ui = selection.shape_ui();
  bar.swatch(ui.title_color, "title-color");
  bar.swatch(ui.title_fill_color, "title-fill");
}

void mindmap_controls(Bar& bar, const SelectionState& selection) {
  const auto ui = selection.mindmap_ui();
  bar.opener(Icon::NodeShape, "mm-shape", false);
  bar.swatch(ui.branch_color, "mm-color");
  // Direction, automatic layout and connector style are offered on the root node only; other nodes
  // get just their shape and branch colour.
  if (!ui.is_root) return;
  const bool vertical = ui.direction == "vertical";
  const bool elbow = ui.connector_style == "elbow";
  // The message names the direction to change to, while the active mark shows the present one: a
  // vertical map looks active and sends "horizontal". A direction that is neither value also sends
  // "horizontal".
  bar.icon_without_tip(Icon::MindmapDirection,
                       Message::make<Tag::SelMindmapDirection>(Option{ui.direction == "horizontal" ? "vertical" : "horizontal"}),
                       vertical);
  // Sends the opposite of the present setting, so the item has to be rebuilt after a change for
  // the next press to switch it back.
  bar.icon_without_tip(Icon::AutoLayout, Message::make<Tag::SelMindmapAuto>(!ui.auto_layout), ui.auto_layout);
  // The icon shows the connector in use and the message names the other one. Any style but "elbow"
  // is treated as curved.
  bar.icon_without_tip(elbow ? Icon::ConnectorElbow : Icon::ConnectorCurved,
                       Message::make<Tag::SelMindmapConnector>(Option{elbow ? "curved" : "elbow"}), elbow);
}

void task_card_controls(Bar& bar, const SelectionState& selection) {
  bar.swatch(selection.task_card_ui().color, "tc-color");
  bar.opener(Icon::Check, "tc-status", false);
  bar.opener(Icon::Stopwatch, "tc-date", false);
  bar.opener(Icon::Person, "tc-assignee", false);
  bar.opener(Icon::BulletList, "tc-tags", false);
}

void flip_card_controls(Bar& bar, const SelectionState& selection) {
  const auto ui = selection.flip_card_ui();
  // The icon shows the orientation the card does not have, so a vertical card gets the horizontal
  // icon. The message carries no orientation of its own.
  bar.icon(ui.orientation == "vertical" ? Icon::CardHorizontal : Icon::CardVertical,
           Message::make<Tag::SelFlipOrientation>());
  bar.icon(Icon::AddImage, Message::make<Tag::SelFlipImagePick>());
  // Image mode and removal act on an image, so without one only the add button remains.
  if (!ui.has_image) return;
  bar.icon(Icon::ImageMode, Message::make<Tag::SelFlipImageMode>(), ui.image_mode == "cover");
  bar.icon(Icon::RemoveImage, Message::make<Tag::SelFlipImageRemove>());
}

void media_controls(Bar& bar, const SelectionState& selection, std::string_view kind) {
  if (kind == "pdf") {
    const auto info = selection.media_info(kind);
    // The arrows send a step of -1 or 1 and not a page number.
    bar.icon_without_tip(Icon::ChevronLeft, Message::make<Tag::SelPdfPage>(-1));
    // The page index starts at zero, so index 0 of 5 pages reads "1 / 5". It is widened to 64 bits
    // before the 1 is added, so the sum cannot overflow a 32-bit index.
    bar.add(text_item(ToolbarControl::PageLabel,
                      fmt::format("{} / {}", static_cast<std::int64_t>(info.page_index) + 1, info.page_count)));
    bar.icon_without_tip(Icon::ChevronRight, Message::make<Tag::SelPdfPage>(1));
    // A document of one page has nothing to lay out, so it goes without this button.
    if (info.page_count > 1) bar.icon(Icon::LayOutPages, Message::make<Tag::SelPdfExplode>());
  }
  bar.icon(Icon::Download, Message::make<Tag::SelDownload>());
}

}  // namespace

// Widths are fixed by kind of control and not measured from labels, so a longer label does not
// shift the buttons after it. The switch has no default, which lets a compiler warn about a
// control without a width; such a control would count as 0.
float nominal_width(ToolbarControl control) {
  switch (control) {
    case ToolbarControl::IconButton:
    case ToolbarControl::Merge:
      return 32.0F;
    case ToolbarControl::Swatch:
      return 30.0F;
    case ToolbarControl::Step:
      return 28.0F;
    case ToolbarControl::SizeInput:
      return 40.0F;
    case ToolbarControl::Font:
      return 116.0F;
    case ToolbarControl::Spinner:
      return 22.0F;
    case ToolbarControl::Separator:
      return 1.0F;
    case ToolbarControl::TextButton:
      return 52.0F;
    case ToolbarControl::SortPick:
      return 156.0F;
    case ToolbarControl::DirPick:
      return 92.0F;
    case ToolbarControl::PageLabel:
      return 46.0F;
  }
  return 0.0F;
}

// Two icon buttons give 12 of padding, 64 of buttons and 6 of gap, 82 in all. The empty check is
// needed because size() - 1 is unsigned and would wrap to a huge number.
float toolbar_width(const std::vector<ToolbarItem>& items) {
  float width = 2.0F * kPadding;
  for (const auto& item : items) width += item.width;
  if (!items.empty()) width += kGap * static_cast<float>(items.size() - 1);
  return width;
}

// Gives the left edge of the first item with this anchor, counted from the bar's own left edge.
// For the second of two icon buttons that is 6 + 32 + 6 = 44. Nothing is returned when no item has
// the key.
std::optional<float> anchor_x(const std::vector<ToolbarItem>& items, std::string_view key) {
  float x = kPadding;
  for (const auto& item : items) {
    if (item.anchor == key) return x;
    x += item.width + kGap;
  }
  return std::nullopt;
}

std::vector<ToolbarItem> build_toolbar(const SelectionState* selected, const ToolbarInputs& inputs) {
  // An empty list stands for no toolbar, and selection_toolbar relies on getting it for a null
  // selection.
  if (!inputs.view.loaded || selected == nullptr) return {};
  const auto& selection = *selected;
  const auto& view = inputs.view;
  const auto n = selection.items.size();
  Bar bar(inputs.subpopup);
  // One locked item is enough to reduce the whole bar to Unlock, so a mixed selection offers no
  // editing until it is unlocked.
  if (std::ranges::any_of(selection.items, &SelItem::locked)) {
    bar.icon(Icon::Unlock, Message::make<Tag::SelLock>(false));
    return bar.take();
  }
  const bool single_frame = n == 1 && (selection.has_type("frame") || selection.has_cap("frame"));
  // Taking the front requires a selection with at least one item.
  const auto& first = selection.items.front();

  if (n == 1 && (first.entity_type == "audio" || first.entity_type == "video"))
    bar.icon(Icon::Broadcast, Message::make<Tag::MediaBroadcastToggle>(SyncedId{first.id}),
             view.is_media_broadcast(first.id));
  if (selection.shows_layout()) layout_controls(bar, selection);
  if (n > 1 && std::ranges::all_of(selection.items, [](const SelItem& item) { return item.entity_type == "table-cell"; })) {
    // Built as an icon button and then changed to Merge, which is safe for the layout because both
    // are 32 wide. The message is set only when the cells can merge, so the disabled button has
    // nothing to send.
    auto merge = icon_item(Icon::MergeCells, std::nullopt, kit::tb_tip(Icon::MergeCells));
    merge.control = ToolbarControl::Merge;
    merge.enabled = view.cells_mergeable;
    if (merge.enabled) merge.message = Message::make<Tag::SelMergeCells>();
    bar.add(std::move(merge));
  }
  if (const auto kind = selection.draw_kind()) draw_controls(bar, selection, *kind);
  if (selection.shows_text()) text_controls(bar, selection, inputs);
  if (selection.shows_shape()) shape_controls(bar, selection, single_frame);
  if (selection.shows_mindmap()) mindmap_controls(bar, selection);
  if (selection.shows_task_card()) task_card_controls(bar, selection);
  const bool flip_card = selection.shows_flip_card();
  if (flip_card) flip_card_controls(bar, selection);

  const auto media = selection.media_kind();
  if (media) media_controls(bar, selection, *media);
  // The separator divides the controls of the selected type from the common ones below. It is
  // skipped when no such control was added, so the bar does not begin with a separator.
  if (media || flip_card || bar.size() > 0) bar.separator();

  if (n == 1) {
    bar.icon(Icon::CopyLink, Message::make<Tag::SelCopyLink>());
    const auto link = selection.current_link();
    auto item = icon_item(Icon::Link, Message::make<Tag::SelLinkToggle>(), kit::tb_tip(Icon::Link));
    // The link popup is opened by its own message and not as a sub-popup, so its anchor is set by
    // hand for place_toolbar to find. Active here means that the item has a link, not that the
    // popup is open.
    item.anchor = "__link";
    item.active = link && !link->empty();
    bar.add(std::move(item));
  }
  bar.icon(Icon::Delete, Message::make<Tag::SelDelete>());
  bar.icon(Icon::Lock, Message::make<Tag::SelLock>(true));
  // A lone frame gets no stacking buttons. For the rest, -1 moves towards the back and 1 towards
  // the front.
  if (!single_frame) {
    bar.icon(Icon::SendToBack, Message::make<Tag::SelZNudge>(-1));
    bar.icon(Icon::BringToFront, Message::make<Tag::SelZNudge>(1));
  }
  if (n > 1) {
    bar.opener(Icon::AlignObjects, "align", false);
    bar.icon(Icon::Group, Message::make<Tag::SelGroup>());
  }
  if (selection.has_type("group")) bar.icon(Icon::Ungroup, Message::make<Tag::SelUngroup>());
  return bar.take();
}

ToolbarPlace place_toolbar(const std::vector<ToolbarItem>& items, const SelectionState& selection, Size viewport,
                           const std::optional<std::string>& subpopup) {
  const float width = toolbar_width(items);
  ToolbarPlace place;
  place.width = width;
  // Centred on the selection: from 100 to 300 with a bar 82 wide, x is 200 - 41 = 159. If the
  // viewport is too narrow for the bar, the upper limit becomes kEdge, which keeps the clamp's
  // bounds in order and lets the bar run off the right side.
  place.bar.x = std::clamp((selection.min_x + selection.max_x) / 2.0F - width / 2.0F, kEdge,
                           std::max(viewport.width - width - kEdge, kEdge));
  const float above = selection.min_y - kBarHeight - kBarGap;
  const float below = selection.max_y + kBarGap;
  float y = above;
  // Above is preferred. With min_y 60 the bar would start at -2, so it goes below if it fits
  // there: max_y 160 gives 182, which fits a viewport 800 high. If neither side has room, y stays
  // above and the clamp pulls the bar into view, where it may cover the selection.
  if (above < kEdge && below + kBarHeight <= viewport.height - kEdge) y = below;
  place.bar.y = std::clamp(y, kEdge, std::max(viewport.height - kBarHeight - kEdge, kEdge));
  const auto below_bar = [&](float anchor) {
    // Limits the popup by a width of 240, so in a viewport 800 wide it starts at 560 at most,
    // whichever button opened it.
    return Vec2{std::clamp(place.bar.x + anchor, kEdge, std::max(viewport.width - kPopupWidth, kEdge)),
                place.bar.y + kBelowBar};
  };
  if (subpopup) {
    // An open key whose button is not in this bar, for instance after the selection changed,
    // leaves place.subpopup at its initial value.
    if (const auto anchor = anchor_x(items, *subpopup)) place.subpopup = below_bar(*anchor);
  }
  // With several items selected there is no link button, and the position falls back to the bar's
  // first item.
  place.link = below_bar(anchor_x(items, "__link").value_or(kPadding));
  return place;
}

SelectionToolbar selection_toolbar(const SelectionState* selection, const ToolbarInputs& inputs) {
  SelectionToolbar bar;
  bar.items = build_toolbar(selection, inputs);
  // A null selection gives no items, so this return also guards the two uses of the pointer below.
  if (bar.items.empty()) return bar;
  bar.place = place_toolbar(bar.items, *selection, inputs.view.viewport, inputs.subpopup);
  // The link popup belongs to a single item and stays closed for a larger selection even if the
  // input flag is set.
  bar.link_open = inputs.link_open && selection->items.size() == 1;
  return bar;
}

}  // namespace varkel_shell
