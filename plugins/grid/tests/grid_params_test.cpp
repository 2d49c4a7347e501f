/*
 * Checks the arithmetic and configuration of the grid plugin without a GPU: init is never called.
 * Spacing comes from the zoom alone through a static function, while type and background come from
 * JSON and stay in the plugin between calls. The last test joins the two, reading both back from
 * the settings uniform built for a given zoom.
 */
#include <varkel_plugin_grid/render_plugin.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_grid::renderer {
namespace {

using varkel_base::json::Json;

TEST(GridParams, SpacingFollowsTheZoom) {
  struct Case {
    float zoom;
    GridParams expected;
  };
  // The listed steps fit the largest power of ten not above 200 / zoom for lines, and the largest
  // 1, 2 or 5 times a power of ten not above 40 / zoom for dots. At zoom 0.5 that is 400 giving
  // 100, and 80 giving 50. The major step is ten times the line step.
  const Case cases[] = {
      {1.0f, {100.0f, 1000.0f, 0.79994f, 20.0f}},
      {0.5f, {100.0f, 1000.0f, 0.19466f, 50.0f}},
      {4.0f, {10.0f, 100.0f, 0.05648f, 10.0f}},
      // Zooms of 0 or less are read as 0.0001: 200 / 0.0001 = 2e6, 40 / 0.0001 = 4e5.
      {0.0f, {1e6f, 1e7f, 0.79994f, 2e5f}},
      {-3.0f, {1e6f, 1e7f, 0.79994f, 2e5f}},
  };
  for (const Case& c : cases) {
    const GridParams p = GridPlugin::grid_params(c.zoom);
    EXPECT_FLOAT_EQ(p.line_step, c.expected.line_step) << c.zoom;
    EXPECT_FLOAT_EQ(p.line_major_step, c.expected.line_major_step) << c.zoom;
    // The expected fades are written to five decimals, hence an absolute tolerance.
    EXPECT_NEAR(p.line_fade, c.expected.line_fade, 1e-5f) << c.zoom;
    EXPECT_FLOAT_EQ(p.dot_spacing, c.expected.dot_spacing) << c.zoom;
  }
  EXPECT_EQ(GridPlugin::grid_params(0.0f), GridPlugin::grid_params(0.0001f));
}

TEST(GridConfigure, TypeAndBackgroundFromTheConfig) {
  struct Case {
    const char* config;
    GridType type;
    std::array<float, 4> background;
  };
  constexpr std::array<float, 4> kDefault{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
  // Unknown or empty type names give lines, and an unreadable colour or a null one leaves the
  // default. In an eight-digit colour the last pair is alpha: hex 80 is 128, so 128 / 255.
  const Case cases[] = {
      {R"({})", GridType::Lines, kDefault},
      {R"({"gridType": "none"})", GridType::None, kDefault},
      {R"({"gridType": "dots"})", GridType::Dots, kDefault},
      {R"({"gridType": "grid"})", GridType::Lines, kDefault},
      {R"({"gridType": ""})", GridType::Lines, kDefault},
      {R"({"gridType": 2, "backgroundColor": "#GG0000"})", GridType::Lines, kDefault},
      {R"({"gridType": "dots", "backgroundColor": "#FF000080"})", GridType::Dots, {1, 0, 0, 128.0f / 255.0f}},
      {R"({"backgroundColor": null})", GridType::Lines, kDefault},
  };
  for (const Case& c : cases) {
    // A new plugin for each case, since an earlier type would otherwise carry over.
    GridPlugin plugin;
    plugin.configure(Json::parse(c.config));
    EXPECT_EQ(plugin.grid_type(), c.type) << c.config;
    EXPECT_EQ(plugin.background_color(), c.background) << c.config;
  }
  // A later configuration with a non-text type keeps the earlier type.
  GridPlugin plugin;
  plugin.configure(Json::parse(R"({"gridType": "none"})"));
  plugin.configure(Json::parse(R"({"gridType": true})"));
  EXPECT_EQ(plugin.grid_type(), GridType::None);
}

TEST(GridConfigure, SettingsUniformCarriesTypeBackgroundAndSpacing) {
  GridPlugin plugin;
  plugin.configure(Json::parse(R"({"gridType": "dots", "backgroundColor": "white"})"));
  const GridSettingsUniform u = plugin.settings_uniform(1.0f);
  EXPECT_EQ(u.grid_type, 2u);
  EXPECT_EQ(u.background_color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(u.dot_spacing, 20.0f);
  EXPECT_EQ(u.line_step, 100.0f);
  // Replaces the configured white. These fractions are exact in binary, so narrowing them to float
  // loses nothing and exact comparison holds.
  EXPECT_TRUE(plugin.set_background_color({0.25, 0.5, 0.75, 1.0}));
  EXPECT_EQ(plugin.settings_uniform(1.0f).background_color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
}

}  // namespace
}  // namespace varkel_plugin_grid::renderer
