/*
 * Compares text runs and blocks member by member, passing their JSON parts to strict_equal and the
 * block's runs to the TextRun comparison.
 */
#include <varkel_core/text/structural_block.hpp>

namespace varkel_core::text {

bool operator==(const TextRun& a, const TextRun& b) {
  return a.text == b.text && varkel_base::json::strict_equal(a.attributes, b.attributes);
}

bool operator==(const StructuralBlock& a, const StructuralBlock& b) {
  return a.indent == b.indent && a.kind == b.kind && varkel_base::json::strict_equal(a.extra, b.extra) &&
         varkel_base::json::strict_equal(a.group_extra, b.group_extra) && a.runs == b.runs;
}

}  // namespace varkel_core::text
