#pragma once
// The outline renderer's coverage on the CPU: the fragment steps of the vector text shader
// (expand, cell, footprint, rotated samples, closest crossing, inside flag), kept beside the
// tests as the reference of the atlas conventions the generator must follow.
#include <cstdint>

#include <varkel_plugin_text_element/vector_atlas.hpp>

namespace varkel_plugin_text_element::testing {

struct CoverageSettings {
  float window = 0.9f;          // antiAliasingWindowSize
  float multi_sample_count = 8;  // three rotated samples
};

// Coverage 0..1 of glyph g at uv (0..1 across its drawn box), the box being `size_px`
// pixels wide and tall on screen.
[[nodiscard]] float vector_coverage(const vector_atlas::VectorAtlas& atlas, std::uint32_t glyph, float u, float v,
                                    float width_px, float height_px, const CoverageSettings& settings = {});

}  // namespace varkel_plugin_text_element::testing
