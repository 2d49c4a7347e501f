// The application's actions on a loaded board: reactions toggled for a user, refused
// without one; click actions without an answer.
#include <varkel_board/actions.hpp>

#include <gtest/gtest.h>

#include <varkel_board/bundle_registry.hpp>
#include <varkel_board/load.hpp>
#include <varkel_plugin_sticker/components.hpp>

namespace varkel_board::actions {
namespace {

using varkel_base::json::Json;
using varkel_plugin_sticker::components::ReactionEntry;
using varkel_plugin_sticker::components::StickerReactions;

// Both ids repeat the ones written in the snapshot below; change them together.
constexpr std::uint64_t kNote = 4503599627370497;
constexpr std::uint64_t kShape = 4503599627370498;

// A fresh host for each test, loaded with one sticker and one entity that has only a transform.
// The clock is declared before the host, so it is destroyed after the host that was built with a
// reference to it.
struct Board {
  varkel_base::clock::ManualClock clock{0.0};
  std::unique_ptr<load::RenderHost> host;
  Board() {
    auto bundles = bundle_registry::build_bundle_registry();
    auto runtime = load::gpu_runtime(bundles, clock);
    host = load::assemble_host(std::move(bundles), std::move(runtime), clock);
    // No default grid is added, and the empty result proves that neither entity was refused.
    // EXPECT is used because ASSERT cannot return from a constructor.
    EXPECT_TRUE(load::load_snapshot(*host, Json::parse(R"({"entities": [
      {"id": 4503599627370497, "components": [{"type": "sticker", "x": 0, "y": 0}]},
      {"id": 4503599627370498, "components": [{"type": "transform", "position": [0, 0]}]}]})"),
                                    load::DefaultGrid::None)
                    .empty());
  }
  // A sticker without the reactions component reads as an empty list, so callers need not tell the
  // two apart.
  std::vector<ReactionEntry> entries() const {
    const auto entity = host->world.lookup_synced({kNote});
    const auto* reactions = host->world.get<StickerReactions>(*entity);
    return reactions != nullptr ? reactions->entries : std::vector<ReactionEntry>{};
  }
};

TEST(Actions, AReactionIsToggledForTheSignedInUserOnly) {
  Board b;
  // Cleared first, so that the check below can only pass if the toggle itself asked for a frame.
  b.host->render_requested = false;
  ASSERT_TRUE(toggle_reaction(*b.host, kNote, "👍", "u1", "Ann").has_value());
  EXPECT_EQ(b.entries(), (std::vector<ReactionEntry>{{"👍", "u1", "Ann"}}));
  EXPECT_TRUE(b.host->render_requested);
  // Signed out: refused, nothing changes.
  const auto refused = toggle_reaction(*b.host, kNote, "🎉", "", "");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ActionError::Kind::NoUser);
  EXPECT_EQ(b.entries().size(), 1u);
  // The same user and emoji a second time take the reaction away again.
  ASSERT_TRUE(toggle_reaction(*b.host, kNote, "👍", "u1", "Ann").has_value());
  EXPECT_TRUE(b.entries().empty());
  // An entity without a sticker and an id that is not on the board give the same error kind.
  EXPECT_EQ(toggle_reaction(*b.host, kShape, "👍", "u1", "Ann").error().kind, ActionError::Kind::NoSticker);
  EXPECT_EQ(toggle_reaction(*b.host, 77, "👍", "u1", "Ann").error().kind, ActionError::Kind::NoSticker);
}

TEST(Actions, AClickActionWithoutAnAnswerIsAnError) {
  Board b;
  const auto result = apply_click_action(*b.host, "table_add_row", Json::object());
  ASSERT_FALSE(result.has_value());
  // The message quotes the action's name, so this pins the exact wording.
  EXPECT_EQ(message(result.error()), "no action answers the click action \"table_add_row\"");
}

}  // namespace
}  // namespace varkel_board::actions
