#pragma once
// The text box component ("text.content") that every text-bearing element embeds: its rich
// text, the geometry and typography the user sets, and the runtime state of layout and
// in-place editing, which is never stored; beside it the children its layout spawned and
// the signature of what was last laid out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text/boxed_optional.hpp>
#include <varkel_plugin_text/editing.hpp>
#include <varkel_plugin_text/layout.hpp>
#include <varkel_plugin_text/text_box.hpp>

namespace varkel_plugin_text::components {

using text_box::AutoFitMode;
using text_box::Rgba;
using text_box::RichContent;
using text_box::SpanStyle;
using text_box::TextAlignment;
using text_box::TextResizeMode;
using text_box::VerticalAlign;
using varkel_core::entity::EntityId;

inline constexpr std::string_view kTextContentType = "text.content";
inline constexpr std::string_view kDefaultFontId = "roboto";
inline constexpr Rgba kDefaultColor{0.1f, 0.1f, 0.1f, 1.0f};

// A span background of the last layout: colour and rectangle (left, top, width, height).
struct BgRectCache {
  Rgba color{};
  std::array<float, 4> rect{};
  friend bool operator==(const BgRectCache&, const BgRectCache&) = default;
};

struct TextBoxContent {
  RichContent content;
  float width = 0.0f;
  std::optional<float> height;  // absent: the height follows the text
  float padding = 8.0f;
  float reservedBottom = 0.0f;
  float fontSize = 16.0f;
  std::string fontId{kDefaultFontId};
  Rgba color = kDefaultColor;
  std::optional<Rgba> fillColor;
  TextAlignment alignment = TextAlignment::Left;
  VerticalAlign verticalAlign = VerticalAlign::Top;
  float lineHeight = 1.2f;
  AutoFitMode autoFit = AutoFitMode::None;
  float minFontSize = 8.0f;
  float maxFontSize = 500.0f;
  TextResizeMode resizeMode = TextResizeMode::ScaleFont;
  bool isEditing = false;
  bool jsEditing = false;
  bool hostContentChanged = false;
  editing::Selection selection;
  double caretBlinkStart = 0.0;
  bool editingJustEntered = false;
  float baseFontSize = 16.0f;
  std::optional<float> autoFitWrapWidth;
  bool narrowWrap = false;
  bool needsLayout = true;
  bool overlayDirty = false;
  std::optional<layout::LayoutResult> layoutCache;
  std::optional<std::pair<float, float>> pendingClick;
  std::optional<std::int32_t> pendingVerticalMove;  // lines; negative is up
  bool extendSelection = false;
  std::optional<std::pair<float, float>> pendingDoubleClick;
  std::optional<std::pair<float, float>> dragStart;
  std::optional<std::pair<float, float>> dragCurrent;
  bool centered = false;
  std::pair<float, float> contentOffset{0.0f, 0.0f};
  BoxedOptional<SpanStyle> pendingStyle;
  bool selectionStyleChanged = false;
  BoxedOptional<SpanStyle> selectionStyle;
  std::optional<std::string> pendingFontId;
  bool overflowClip = false;
  bool singleLine = false;
  bool singleLineFit = false;
  float scrollOffset = 0.0f;
  std::vector<BgRectCache> bgRects;
  bool fixedScreenSize = false;
  float textRotation = 0.0f;

  explicit TextBoxContent(float box_width) : width(box_width) {}

  [[nodiscard]] TextBoxContent with_font(std::string font_id) &&;
  [[nodiscard]] TextBoxContent with_text(std::string_view text) &&;
  void set_text(std::string_view text);
  // The room a fixed-height box leaves its text: max(0, height − 2 × padding − reservedBottom).
  [[nodiscard]] std::optional<float> content_height() const;
  // Carries the caret, selection, pending style, scroll and editing flags over from the
  // component this one replaces. The caret and anchor are clamped onto a character
  // boundary of this content's projection: the text may have become shorter or changed.
  void preserve_runtime_editing_state_from(const TextBoxContent& previous);
};

// The children the box's layout spawned.
struct TextBoxLinks {
  std::vector<EntityId> textRuns;
  std::vector<EntityId> decorations;
  std::vector<EntityId> emojis;
  std::optional<EntityId> caretLine;
  std::vector<EntityId> selectionRects;
  std::vector<EntityId> backgroundRects;
  std::optional<EntityId> fillRect;
};

// content_layout_signature at the end of the last layout; never stored.
struct TextLayoutSignature {
  std::uint64_t content = 0;
  std::uint64_t box = 0;
  friend bool operator==(const TextLayoutSignature&, const TextLayoutSignature&) = default;
};

// The box's height is set by the element that owns it.
struct OwnerManagedTextBoxHeight {};

// Equal for equal text and for equal laid-out settings; a move never changes it.
[[nodiscard]] TextLayoutSignature content_layout_signature(const TextBoxContent& box);

// Whether the entity's box still has the signature of its last layout (false without
// either component).
[[nodiscard]] bool text_unchanged_since_layout(const varkel_core::world::VoskWorld& world, EntityId entity);

}  // namespace varkel_plugin_text::components
