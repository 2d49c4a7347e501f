/*
 * Builds the empty face, compares faces by value and lists the component types the render plugin
 * depends on.
 */
#include <varkel_plugin_flip_card/components.hpp>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_flip_card::components {

FlipCardFace FlipCardFace::default_face() {
  FlipCardFace face;
  // One span with empty text, not an empty array; the colour stays the member default, so a back
  // made here starts with the front's colour too.
  face.blocks = Json::array({Json{{"type", "paragraph"}, {"spans", Json::array({Json{{"text", ""}}})}}});
  return face;
}

bool operator==(const FlipCardFace& a, const FlipCardFace& b) {
  // FlipCard's defaulted equality also comes through here, for front and back.
  return varkel_base::json::strict_equal(a.blocks, b.blocks) && a.backgroundColor == b.backgroundColor &&
         a.image == b.image;
}

}  // namespace varkel_plugin_flip_card::components

namespace varkel_plugin_flip_card {

const std::vector<varkel_core::component_type::Key>& FLIP_CARD_DEPS() {
  using varkel_core::component_type::key_of;
  // Filled on the first call; being static, it outlives the returned reference.
  static const std::vector<varkel_core::component_type::Key> deps{
      key_of<components::FlipCard>(), key_of<varkel_core::components::Transform>(),
      key_of<varkel_core::components::ZIndex>(), key_of<varkel_plugin_text::components::TextBoxContent>()};
  return deps;
}

}  // namespace varkel_plugin_flip_card
