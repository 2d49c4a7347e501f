// One character typed at the caret of a box being edited, in a rich text of 10,000
// characters, against the content edit alone; and the text handed to the shared document's
// text authority against writing its blocks. Prints
//   text key_input chars=10000 key_us=<t> edit_ratio=<key_us / apply_edit> context_ratio=<r>
// A key that builds the projection once stays near the edit (goal edit_ratio <= 1.5); the
// context converts the written blocks once more (goal context_ratio <= 3).
#include <cstdio>
#include <malloc.h>

#include <varkel_plugin_text/blocks_json.hpp>
#include <varkel_plugin_text/canonical.hpp>
#include <varkel_plugin_text/key_input.hpp>

#include "styled_text.hpp"

namespace {

using namespace varkel_plugin_text;

}  // namespace

int main() {
  // As in the other text benchmarks: keep freed memory mapped, as a running client does.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  components::TextBoxContent box(300.0f);
  box.content = bench::styled_text();
  box.isEditing = true;
  const std::size_t middle = box.content.to_plain_text().size() / 2;
  box.selection = {{middle, true}, {middle, true}};
  const varkel_core::components::bounds_provider::KeyInput key{"x", "KeyX"};
  const auto type = [&] {
    (void)key_input::handle_key_input(box, key, 0.0);
    return box.content.blocks.size();
  };

  const text_box::RichContent content = bench::styled_text();
  std::string typed = content.to_plain_text();
  typed.insert(middle, "x");
  const auto edit = [&] { return content.apply_edit(middle, 0, 1, typed).blocks.size(); };

  box.isEditing = false;
  const auto context = [&] { return canonical::canonical_text_edit_context(box)->blocks.size(); };
  const auto serialize = [&] { return blocks_json::serialize_blocks(box.content.blocks).size(); };

  bench::median_us(5, edit);
  const double edit_us = bench::median_us(101, edit);
  box.isEditing = true;
  bench::median_us(5, type);
  const double key_us = bench::median_us(101, type);
  box.isEditing = false;
  bench::median_us(5, serialize);
  const double serialize_us = bench::median_us(51, serialize);
  const double context_us = bench::median_us(51, context);
  std::printf("text key_input chars=%zu key_us=%.1f edit_ratio=%.2f context_ratio=%.2f\n", bench::kChars, key_us,
              key_us / edit_us, context_us / serialize_us);
  return 0;
}
