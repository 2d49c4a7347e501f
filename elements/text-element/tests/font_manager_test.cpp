/*
 * Exercises the font manager in memory, with no files and no network. Catalogues are parsed from
 * short JSON texts into a manager, atlases with a few chosen metrics are stored or marked by hand,
 * and the answers are read back. The tests go from parsing and folder names to the choice of a
 * face, the size correction between the two kinds of atlas, and the loading states. Several tests
 * build up one manager step by step, so the order of stores and marks within them is part of what
 * is tested.
 */
#include <varkel_plugin_text_element/font_manager.hpp>

#include <cmath>

#include <gtest/gtest.h>

namespace varkel_plugin_text_element::font_manager {
namespace {

using font_config::parse_font_config;

// Leaves out the "sdf" and "vector" flags and the two italic faces, to show what a catalogue entry
// falls back to.
constexpr const char* kRobotoRegularBold = R"({"fonts": [{"id": "roboto", "name": "Roboto",
  "variants": {"regular": "roboto-regular", "bold": "roboto-bold"}}], "defaultFont": "roboto"})";

// Declares all four faces with short, distinct folder names, so a mix-up between faces shows. The
// unknown key and the second entry with the same id are there on purpose.
constexpr const char* kFourFaces = R"({"defaultFont": "roboto", "fonts": [
  {"id": "roboto", "name": "Roboto", "sdf": true, "vector": true, "extra": [1, {"x": 2}],
   "variants": {"regular": "r", "bold": "b", "italic": "i", "boldItalic": "bi"}},
  {"id": "roboto", "name": "Second", "variants": {"regular": "other"}}]})";

// A catalogue that does not parse fails the test but still returns a manager, one with its initial
// config. EXPECT is used because ASSERT needs a function that returns void.
FontManager manager_of(const char* catalogue) {
  auto config = parse_font_config(catalogue);
  EXPECT_TRUE(config.has_value()) << (config ? "" : font_config::message(config.error()));
  FontManager manager;
  if (config) manager.config = std::move(*config);
  return manager;
}

// Only the three metrics that the size correction reads are set. The descent is given as a
// positive distance, so the line height is ascent plus descent.
sdf_atlas::SdfAtlas sdf_with(float cap_height, float ascent, float descent) {
  sdf_atlas::SdfAtlas atlas;
  atlas.meta.cap_height = cap_height;
  atlas.meta.ascent = ascent;
  atlas.meta.descent = descent;
  return atlas;
}

// The units per em can be given in two places: in the line metrics and, through `meta_units`, as a
// whole number beside them. Setting one of them to 0 lets a test check which is used.
vector_atlas::VectorAtlas vector_with(float units_per_em, float ascender, std::uint16_t meta_units = 0) {
  vector_atlas::VectorAtlas atlas;
  atlas.meta.line_metrics.units_per_em = units_per_em;
  atlas.meta.line_metrics.ascender = ascender;
  atlas.meta.units_per_em = meta_units;
  return atlas;
}

TEST(FontCatalogue, ReadsDeclaredFacesAndDefaults) {
  const FontManager manager = manager_of(kRobotoRegularBold);
  const font_config::FontInfo* roboto = manager.config.get_font("roboto");
  ASSERT_NE(roboto, nullptr);
  EXPECT_FALSE(roboto->sdf);
  EXPECT_FALSE(roboto->vector);
  EXPECT_TRUE(manager.has_variant("roboto", FontVariant::Bold));
  EXPECT_FALSE(manager.has_variant("roboto", FontVariant::Italic));
  EXPECT_FALSE(manager.has_variant("roboto", FontVariant::BoldItalic));
  // The bold italic is not declared, so its address is built from the regular folder. A declared
  // face, such as the bold below, uses its own folder, and an unknown font has no address at all.
  EXPECT_EQ(manager.get_vector_url("roboto", FontVariant::BoldItalic), "/assets/fonts/roboto-regular-vector");
  EXPECT_EQ(manager.get_sdf_url("roboto", FontVariant::Bold), "/assets/fonts/roboto-bold-sdf");
  EXPECT_EQ(manager.get_sdf_url("roboto", FontVariant::Italic), "/assets/fonts/roboto-regular-sdf");
  EXPECT_EQ(manager.get_sdf_url("missing", FontVariant::Regular), std::nullopt);
  EXPECT_FALSE(manager.has_variant("missing", FontVariant::Regular));

  // A null folder is read the same as a key left out, not refused as a value of the wrong type.
  const auto null_bold = parse_font_config(
      R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": "a", "bold": null}}], "defaultFont": "a"})");
  ASSERT_TRUE(null_bold.has_value());
  EXPECT_EQ(null_bold->fonts[0].variants.bold, std::nullopt);

  // Unknown keys are skipped at every level, and the first of two equal ids wins.
  const FontManager four = manager_of(kFourFaces);
  // Both entries stay in the list; the second is merely never found by id, so the folder looked up
  // below is "bi" from the first.
  EXPECT_EQ(four.config.fonts.size(), 2u);
  EXPECT_EQ(four.get_variant_folder("roboto", FontVariant::BoldItalic), "bi");
  EXPECT_TRUE(four.config.fonts[0].sdf);
  EXPECT_EQ(font_config::debug_name(FontVariant::BoldItalic), "BoldItalic");
  EXPECT_EQ(font_config::variant_of(true, true), FontVariant::BoldItalic);
  EXPECT_EQ(font_config::variant_of(false, true), FontVariant::Italic);
}

// Each text has a single fault, and the detail must name the key concerned. A repeated key is
// refused rather than letting one of its values win silently, at the top level as well as inside
// the variants.
TEST(FontCatalogue, RefusesMalformedFiles) {
  const struct {
    const char* text;
    const char* detail;
  } cases[] = {
      {R"({"fonts": [{"id": "a", "variants": {"regular": "a"}}], "defaultFont": "a"})", "missing field `name`"},
      {R"({"fonts": [], "defaultFont": "a", "defaultFont": "b"})", "repeated key \"defaultFont\""},
      {R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": "a", "bold": "x", "bold": "y"}}],
           "defaultFont": "a"})", "repeated key \"bold\""},
      {R"({"fonts": []})", "missing field `defaultFont`"},
      {R"({"fonts": [{"id": "a", "name": "A", "variants": {}}], "defaultFont": "a"})", "missing field `regular`"},
      {R"({"fonts": [{"id": "a", "name": "A", "variants": {"regular": 3}}], "defaultFont": "a"})",
       "\"regular\": expected a string, found 3"},
      {R"({"fonts": [{"id": "a", "name": "A", "sdf": 1, "variants": {"regular": "a"}}], "defaultFont": "a"})",
       "\"sdf\": expected a boolean, found 1"},
      {R"([])", "expected an object"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_font_config(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().detail, c.detail) << c.text;
  }
  EXPECT_EQ(font_config::message({"x"}), "Font config parse error: x");
  // Broken JSON is only required to fail; the wording of its detail is left open.
  EXPECT_FALSE(parse_font_config("{").has_value());
}

TEST(FontManager, BestLoadedVariantCountsOnlyDeclaredSignedDistanceAtlases) {
  FontManager manager = manager_of(kFourFaces);
  // For bold italic text the choice moves up as faces arrive: regular first, then italic, and bold
  // ahead of italic once it is stored. The bold italic face itself is never stored here.
  manager.store_sdf("roboto", FontVariant::Regular, {});
  EXPECT_EQ(manager.get_best_loaded_variant("roboto", true, true), FontVariant::Regular);
  manager.store_vector("roboto", FontVariant::Italic, {});
  manager.store_sdf("roboto", FontVariant::Italic, {});
  EXPECT_EQ(manager.get_best_loaded_variant("roboto", true, true), FontVariant::Italic);
  manager.store_sdf("roboto", FontVariant::Bold, {});
  EXPECT_EQ(manager.get_best_loaded_variant("roboto", true, true), FontVariant::Bold);
  // Text that is italic but not bold keeps the italic face, although bold has been loaded since.
  EXPECT_EQ(manager.get_best_loaded_variant("roboto", false, true), FontVariant::Italic);
  // Bold alone does not fall back to italic while regular is loaded; without regular (it
  // failed) text is measured with the face that loaded, as it is drawn.
  FontManager italic_only = manager_of(kFourFaces);
  italic_only.store_sdf("roboto", FontVariant::Italic, {});
  EXPECT_EQ(italic_only.get_best_loaded_variant("roboto", true, false), FontVariant::Italic);
  italic_only.store_sdf("roboto", FontVariant::Regular, {});
  EXPECT_EQ(italic_only.get_best_loaded_variant("roboto", true, false), FontVariant::Regular);
  // An atlas stored under an undeclared face's key is not drawn with.
  FontManager two = manager_of(kRobotoRegularBold);
  two.store_sdf("roboto", FontVariant::Italic, {});
  EXPECT_EQ(two.get_best_loaded_variant("roboto", false, true), FontVariant::Regular);
}

// A face whose outlines failed borrows the correction of a sibling that has both atlases, so
// that its text keeps the size of the rest; while its outlines load it has none.
TEST(FontManager, AFaceWithoutOutlinesBorrowsASiblingsCorrection) {
  FontManager manager = manager_of(kRobotoRegularBold);
  // Both faces have a signed-distance atlas with equal metrics, but only the regular one has
  // outlines, so the bold face cannot work out a correction of its own.
  manager.store_sdf("roboto", FontVariant::Bold, sdf_with(0.7f, 0.9f, 0.3f));
  manager.store_sdf("roboto", FontVariant::Regular, sdf_with(0.7f, 0.9f, 0.3f));
  manager.store_vector("roboto", FontVariant::Regular, vector_with(2048.0f, 1900.0f));
  // The missing outlines are not yet marked as failed and might still come, so nothing is
  // borrowed.
  EXPECT_EQ(manager.size_correction_of("roboto", FontVariant::Bold), 1.0f);
  manager.mark_vector_failed("roboto", FontVariant::Bold, "HTTP error: 404 Not Found");
  // Without this check the comparison below would also pass if both corrections were simply 1.
  EXPECT_NE(manager.size_correction_of("roboto", FontVariant::Regular), 1.0f);
  EXPECT_EQ(manager.size_correction_of("roboto", FontVariant::Bold),
            manager.size_correction_of("roboto", FontVariant::Regular));
  EXPECT_EQ(manager.get_size_correction("roboto", true, false), manager.size_correction_of("roboto", FontVariant::Bold));
}

TEST(FontManager, MetricsAndSizeCorrection) {
  FontManager manager = manager_of(kRobotoRegularBold);
  // The metrics given for a font with no atlas loaded, so that text can be measured before
  // anything arrives.
  const FontMetrics fixed{1.0f, 1.0f, 0.3f, -0.15f, 0.08f, 0.35f, 0.08f, 0.25f};
  EXPECT_EQ(manager.get_metrics("unknown", false, false), fixed);
  EXPECT_EQ(manager.get_size_correction("unknown", true, false), 1.0f);

  manager.store_sdf("roboto", FontVariant::Regular, sdf_with(0.7f, 0.9f, 0.3f));
  EXPECT_EQ(manager.get_metrics("roboto", false, false).cap_height, 0.7f);
  EXPECT_EQ(manager.get_size_correction("roboto", false, false), 1.0f);  // one atlas only

  // Both atlases are present now, but an ascender of 0 would shrink the text to nothing, so the
  // correction stays at 1.
  manager.store_vector("roboto", FontVariant::Regular, vector_with(2048.0f, 0.0f));
  EXPECT_EQ(manager.get_size_correction("roboto", false, false), 1.0f);  // ascender 0

  // The cap height as a share of the line, times the ratio of the two ascents: 0.7 / 1.2 = 0.583,
  // and (1900 / 2048) / (0.9 / 1.2) = 0.928 / 0.75 = 1.237, which gives about 0.722.
  const float expected = (0.7f / 1.2f) * ((1900.0f / 2048.0f) / (0.9f / 1.2f));
  manager.store_vector("roboto", FontVariant::Regular, vector_with(2048.0f, 1900.0f));
  EXPECT_FLOAT_EQ(manager.get_size_correction("roboto", false, false), expected);
  // The line metrics hold 0 units per em, so the whole number 2048 takes their place and the
  // result is the same.
  manager.store_vector("roboto", FontVariant::Regular, vector_with(0.0f, 1900.0f, 2048));
  EXPECT_FLOAT_EQ(manager.get_size_correction("roboto", false, false), expected);

  // Zero metrics on either side give no correction rather than an infinite or NaN one.
  const struct {
    sdf_atlas::SdfAtlas sdf;
    vector_atlas::VectorAtlas vec;
  } zeros[] = {
      {sdf_with(0.7f, 0.0f, 0.0f), vector_with(2048.0f, 1900.0f)},
      {sdf_with(0.7f, 0.0f, 0.3f), vector_with(2048.0f, 1900.0f)},
      {sdf_with(0.7f, 0.5f, -0.5f), vector_with(2048.0f, 1900.0f)},
      {sdf_with(0.7f, 0.9f, 0.3f), vector_with(0.0f, 1900.0f, 0)},
      {sdf_with(0.7f, 0.9f, 0.3f), vector_with(-1.0f, 1900.0f, 0)},
  };
  for (const auto& zero : zeros) {
    FontManager degenerate = manager_of(kRobotoRegularBold);
    degenerate.store_sdf("roboto", FontVariant::Regular, zero.sdf);
    degenerate.store_vector("roboto", FontVariant::Regular, zero.vec);
    EXPECT_EQ(degenerate.get_size_correction("roboto", false, false), 1.0f);
  }
}

// Text is laid out off the thread that draws against a copy of the manager: the copy holds
// the same atlases, and what the original stores afterwards never reaches it.
TEST(FontManager, ACopySharesItsAtlasesAndKeepsThemThroughLaterStores) {
  FontManager manager = manager_of(kRobotoRegularBold);
  manager.store_sdf("roboto", FontVariant::Regular, sdf_with(0.7f, 0.9f, 0.3f));
  manager.store_vector("roboto", FontVariant::Regular, vector_with(2048.0f, 1900.0f));
  // Taken after two stores. The stores that follow replace the regular atlas and add a bold one in
  // the original, the two ways in which a shared table would show through.
  const FontManager copy = manager;
  EXPECT_EQ(copy.get_sdf("roboto", FontVariant::Regular), manager.get_sdf("roboto", FontVariant::Regular));
  EXPECT_EQ(copy.get_vector("roboto", FontVariant::Regular), manager.get_vector("roboto", FontVariant::Regular));

  manager.store_sdf("roboto", FontVariant::Regular, sdf_with(0.5f, 0.6f, 0.2f));
  manager.store_sdf("roboto", FontVariant::Bold, sdf_with(0.5f, 0.6f, 0.2f));
  EXPECT_EQ(copy.get_metrics("roboto", false, false).cap_height, 0.7f);
  EXPECT_EQ(manager.get_metrics("roboto", false, false).cap_height, 0.5f);
  EXPECT_FALSE(copy.is_sdf_loaded("roboto", FontVariant::Bold));
  // Each store counts, even one that replaces an atlas: the copy stopped at 2 and the original is
  // at 4.
  EXPECT_EQ(copy.stored_atlases + 2, manager.stored_atlases);
}

TEST(FontManager, LoadingStatesAndReadiness) {
  FontManager manager = manager_of(kRobotoRegularBold);
  manager.mark_sdf_loading("roboto", FontVariant::Regular);
  manager.mark_vector_loading("roboto", FontVariant::Regular);
  EXPECT_TRUE(manager.is_any_loading());
  EXPECT_TRUE(manager.is_sdf_loading("roboto", FontVariant::Regular));
  // Storing an atlas also removes its loading mark, so a finished face cannot keep the manager
  // busy.
  manager.store_sdf("roboto", FontVariant::Regular, {});
  EXPECT_FALSE(manager.is_sdf_loading("roboto", FontVariant::Regular));
  EXPECT_TRUE(manager.is_sdf_loaded("roboto", FontVariant::Regular));
  EXPECT_TRUE(manager.sdf_loading.empty());
  // The regular face stands in for the italic but has no outlines yet, so neither of them is
  // ready.
  EXPECT_FALSE(manager.is_variant_ready_with_vector("roboto", FontVariant::Italic));
  // A failure ends the loading just as a store does; with the signed-distance atlas already in,
  // nothing is left loading.
  manager.mark_vector_failed("roboto", FontVariant::Regular, "boom");
  EXPECT_TRUE(manager.is_vector_failed("roboto", FontVariant::Regular));
  EXPECT_FALSE(manager.is_any_loading());
  // An atlas may still be stored after its failure, as happens when a later try succeeds, and the
  // face then counts as ready.
  manager.store_vector("roboto", FontVariant::Regular, {});

  // An undeclared italic is drawn from the regular folder, so it is ready with it.
  EXPECT_TRUE(manager.is_variant_ready_with_vector("roboto", FontVariant::Italic));
  EXPECT_FALSE(manager.is_variant_ready_with_vector("roboto", FontVariant::Bold));
  EXPECT_FALSE(manager.is_variant_ready_with_vector("unknown", FontVariant::Regular));

  manager.request_font_loading_full("roboto");
  // The second request for the same font adds nothing to the queue. The unknown font is queued all
  // the same; the catalogue is not consulted at this point.
  manager.request_font_loading_full("roboto");
  manager.request_font_loading_full("unknown");
  EXPECT_EQ(manager.load_queue, (std::vector<std::string>{"roboto", "unknown"}));

  manager.store_sdf("roboto", FontVariant::Bold, {});
  manager.store_vector("roboto", FontVariant::Bold, {});
  // The font counts as fully loaded with two faces, since the catalogue declares no others.
  EXPECT_TRUE(manager.is_font_fully_loaded_with_vector("roboto"));
  FontManager loaded = std::move(manager);
  loaded.load_queue.clear();
  // The queue was emptied first, so it staying empty shows that a fully loaded font is not queued
  // again. The atlases and their state must have come along with the move for this to hold.
  loaded.request_font_loading_full("roboto");
  EXPECT_TRUE(loaded.load_queue.empty());
  EXPECT_EQ(loaded.loaded_sdf_fonts().size(), 2u);
  EXPECT_EQ(loaded.loaded_vector_fonts().size(), 2u);
}

}  // namespace
}  // namespace varkel_plugin_text_element::font_manager
