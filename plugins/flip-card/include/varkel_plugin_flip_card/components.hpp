#pragma once
// The flip card's data: the card with its two faces, the face pictures, and the marks on the
// child entities the render plugin builds for a card.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_core/entity.hpp>

namespace varkel_plugin_flip_card::components {

using varkel_base::json::Json;
using varkel_core::entity::EntityId;

inline constexpr std::string_view kFlipCardType = "flip-card";
inline constexpr std::string_view kFrontBackground = "#F1F8D4";
inline constexpr std::string_view kBackBackground = "#E8E1FF";

enum class Orientation : std::uint8_t { Vertical = 0, Horizontal = 1 };
enum class Side : std::uint8_t { Front = 0, Back = 1 };
enum class ImageMode : std::uint8_t { Cover = 0, Split = 1 };

[[nodiscard]] constexpr Side other(Side side) { return side == Side::Front ? Side::Back : Side::Front; }

struct FlipCardImage {
  std::string url;  // never empty
  std::string objectKey;
  std::string filename;
  float width = 1.0f;  // the picture's natural size, at least 1 each
  float height = 1.0f;
  ImageMode mode = ImageMode::Split;
  friend bool operator==(const FlipCardImage&, const FlipCardImage&) = default;
};

struct FlipCardFace {
  Json blocks;  // rich-text blocks as the text box writes them
  std::string backgroundColor{kFrontBackground};
  std::optional<FlipCardImage> image;

  // One empty paragraph on the front's colour, no picture.
  [[nodiscard]] static FlipCardFace default_face();
  // Blocks compared as JSON values, strictly.
  friend bool operator==(const FlipCardFace& a, const FlipCardFace& b);
};

struct FlipCard {
  float width = 300.0f;
  float height = 420.0f;
  Orientation orientation = Orientation::Vertical;
  Side activeSide = Side::Front;
  FlipCardFace front;
  FlipCardFace back;
  float fontSize = 28.0f;
  std::string textColor{"#202124"};
  std::string fontId{"roboto"};
  bool autoFit = true;

  [[nodiscard]] FlipCardFace& face(Side side) { return side == Side::Front ? front : back; }
  [[nodiscard]] const FlipCardFace& face(Side side) const { return side == Side::Front ? front : back; }
  friend bool operator==(const FlipCard&, const FlipCard&) = default;
};

// On the card's text child: which face the text box holds now.
struct FlipCardTextFace {
  Side side = Side::Front;
  friend bool operator==(const FlipCardTextFace&, const FlipCardTextFace&) = default;
};

// The children a card owns, by role.
namespace role {
inline constexpr std::uint8_t kBody = 1;
inline constexpr std::uint8_t kImage = 2;
inline constexpr std::uint8_t kText = 3;
inline constexpr std::uint8_t kButton = 4;
inline constexpr std::uint8_t kButtonLabel = 5;
inline constexpr std::uint8_t kClickTarget = 6;
inline constexpr std::uint8_t kPreload = 7;
}  // namespace role

struct FlipCardOwned {
  EntityId card;
  std::uint8_t role = 0;
  friend bool operator==(const FlipCardOwned&, const FlipCardOwned&) = default;
};

// On a card whose text is being edited: the card as last committed, so that the commit of a
// text edit starts from it however often the text was copied into the card meanwhile.
struct FlipCardCommitted {
  FlipCard card;
};

}  // namespace varkel_plugin_flip_card::components

namespace varkel_plugin_flip_card {

// What makes the render plugin's update due: FlipCard, Transform, ZIndex and TextBoxContent.
// Built once, then shared.
[[nodiscard]] const std::vector<varkel_core::component_type::Key>& FLIP_CARD_DEPS();

}  // namespace varkel_plugin_flip_card
