// varkel-board render run as a program on a board document that Yjs wrote.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>
#include <crdt/testing/unread_values.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>
#include <varkel_gpu/harness/image.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_pdf/renderer/vector_atlas.hpp>
#include <varkel_renderer/budgets.hpp>

#include <varkel_utils/testing/image_files.hpp>

#include "../../plugins/pdf/tests/png_fixture.hpp"

namespace {

using varkel_base::json::Json;

Json M(Json members = Json::object()) { return Json{{"$map", std::move(members)}}; }

// One entity with an entity type and a transform and nothing any plugin draws.
Json undrawable_board() {
  const Json kind = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"entity_type", "note"}})}});
  const Json transform = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"x", 40.0}, {"y", -20.0}})}});
  const std::string id = std::to_string((1ull << 32) + 7);
  return Json{{"entities", M({{id, M({{"alive", true}, {"components", M({{"entity_type", kind}, {"transform", transform}})}})}})},
              {"meta", M({{"schema_version", 1}})}};
}

// The glyph grid texture of a page of n outlines.
std::uint64_t vector_region_bytes(std::uint64_t n) {
  return n * varkel_plugin_pdf::renderer::vector::kGlyphRegionBytes;
}

std::filesystem::path temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("varkel_board_" + std::to_string(getpid()) + "_" + name);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A drawn file against its reference; the file holds the target's colours decoded from sRGB.
::testing::AssertionResult matches_file_reference(const varkel_gpu::RgbaImage& image,
                                                  const std::filesystem::path& reference) {
  return varkel_gpu::harness::matches_reference(image, varkel_base::testing::source_path("board/tests/references") / reference,
                                                2, varkel_gpu::harness::Bytes::DecodedSrgb);
}

// What the command wrote to its error stream; its exit status must be 0.
std::string render_notes(const std::filesystem::path& document, const std::filesystem::path& out,
                         const std::string& size = "--width 64 --height 64") {
  const auto err = temp("stderr.txt");
  const std::string command = varkel_base::testing::build_path("board/varkel-board").string() + " render " + document.string() + " " + out.string() +
                              " " + size + " 2>" + err.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(err);
  return text;
}

// The board as Yjs writes it, drawn by the command, which has nothing to say about it, against
// the reference image; the files are named after `name` and removed.
::testing::AssertionResult drawn_as(crdt::test::OraclePeer& oracle, const Json& board, const std::string& name,
                                    const std::string& size, const char* reference) {
  const auto document = temp(name + ".bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp(name + ".png");
  const std::string notes = render_notes(document, out, size);
  const auto image = varkel_gpu::harness::read_png(out);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
  if (!notes.empty()) return ::testing::AssertionFailure() << "the run said: " << notes;
  if (!image) return ::testing::AssertionFailure() << image.error();
  return matches_file_reference(*image, reference);
}

// The document is read while the host is built: a file that is no update still fails the
// run with its own error, before anything is drawn.
TEST(BoardRender, FileThatIsNoUpdateFailsWithItsError) {
  const auto document = temp("garbage.bin");
  const auto out = temp("garbage.png");
  const auto err = temp("garbage_stderr.txt");
  write_file(document, {0xff, 0xff, 0xff, 0xff});
  const std::string command = varkel_base::testing::build_path("board/varkel-board").string() + " render " +
                              document.string() + " " + out.string() + " --width 64 --height 64 2>" + err.string();
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream in(err);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("while reading board " + document.string() + ": not a valid document update"), std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove(document);
  std::filesystem::remove(err);
}

TEST(BoardRender, BoardWithoutDrawableElementsGivesTheGrid) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const auto update = crdt::test::from_hex(
      oracle.call({{"cmd", "write"}, {"layout", undrawable_board()}})["update"].get<std::string>());
  const auto document = temp("doc.bin");
  std::ofstream(document, std::ios::binary)
      .write(reinterpret_cast<const char*>(update.data()), static_cast<std::streamsize>(update.size()));
  const auto out = temp("out.png");

  const std::string command = varkel_base::testing::build_path("board/varkel-board").string() + " render " + document.string() + " " + out.string() +
                              " --width 320 --height 180";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_grid_only.png"));

  // A file that is no document update: a message, no image.
  std::ofstream(document, std::ios::binary) << "not an update";
  std::filesystem::remove(out);
  EXPECT_NE(std::system((varkel_base::testing::build_path("board/varkel-board").string() + " render " + document.string() + " " + out.string() +
                         " 2>/dev/null").c_str()),
            0);
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove(document);
}

// Entities of kinds no plugin knows yet and content waiting for missing updates are not
// drawn; the user is told, once per reason, at the default log level.
TEST(BoardRender, SaysWhatTheImageLeavesOut) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  const Json future = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"w", 1.0}})}});
  auto& entities = board["entities"]["$map"];
  for (const std::uint64_t n : {8, 9}) {
    entities[std::to_string((1ull << 32) + n)] =
        M({{"alive", true}, {"components", M({{"future-kind.record", future}})}});
  }
  entities[std::to_string((1ull << 32) + 10)] = M({{"alive", true}, {"components", 7}});
  const auto document = temp("left_out.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("left_out.png");
  EXPECT_EQ(render_notes(document, out),
            "varkel-board: left out 3 entities: 2 with unknown component type future-kind.record (entities "
            "4294967304, 4294967305), 1 with unreadable entity (unexpected on-Doc shape: entity missing components "
            "map) (entity 4294967306)\n");

  // An update whose first half never arrived: its content waits and is not drawn.
  crdt::Doc writer(5);
  auto root = writer.get_map("entities").value();
  {
    auto txn = writer.transact().value();
    root.set(txn, "a", crdt::Any{true});
  }
  const auto first = writer.read()->state_vector();
  {
    auto txn = writer.transact().value();
    root.set(txn, "b", crdt::Any{true});
  }
  write_file(document, writer.read()->encode_state_as_update(first));
  EXPECT_EQ(render_notes(document, out),
            "varkel-board: the document holds content waiting for updates it does not have; that content is not "
            "drawn\n");
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

Json field_lww(Json fields) { return M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}}); }

struct ShapeRecord {
  Json geometry;  // the geometry record without its type
  double x = 0.0, y = 0.0;
  const char* fill = nullptr;    // a colour, or no fill
  const char* stroke = nullptr;  // a colour, or no stroke
};

// A board of shape entities as a client writes them: transform, geometry, fill and stroke;
// and any further entities as given.
std::vector<std::uint8_t> shape_board(crdt::test::OraclePeer& oracle, const std::vector<ShapeRecord>& shapes,
                                      Json entities = Json::object()) {
  std::uint64_t n = 1;
  for (const ShapeRecord& shape : shapes) {
    Json geometry = shape.geometry;
    geometry["type"] = "shape-element.geometry";
    Json components{{"transform", field_lww({{"position", Json::array({shape.x, shape.y})}})},
                    {"shape-element.geometry", M({{"alive", true}, {"mode", "opaque"}, {"value", geometry}})}};
    if (shape.fill != nullptr) components["shape-element.fill"] = field_lww({{"color", shape.fill}});
    if (shape.stroke != nullptr) {
      components["shape-element.stroke"] = field_lww({{"color", shape.stroke}, {"width", 4}});
    }
    entities[std::to_string((1ull << 32) + n++)] = M({{"alive", true}, {"components", M(components)}});
  }
  const Json layout{{"entities", M(entities)}, {"meta", M({{"schema_version", 1}})}};
  return crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", layout}})["update"].get<std::string>());
}

// Every kind a record can name, filled with mid-tones, stroked, and translucent where they
// overlap, at positions off the pixel grid.
TEST(BoardRender, ShapesOfEveryRecordKind) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const std::vector<ShapeRecord> shapes{
      {{{"shape", "circle"}, {"radius", 55}}, -300.5, -110.25, "#3C8C99", "#262640"},
      {{{"shape", "rect"}, {"width", 140}, {"height", 100}}, -160.25, -100.5, "#D98033A0", "#262640"},
      {{{"shape", "roundedRect"}, {"size", Json::array({140, 100})}, {"cornerRadius", 24}}, -20.75, -110.5,
       "#8C4D80", "#F2F2F2"},
      {{{"shape", "ellipse"}, {"rx", 80}, {"ry", 45}}, 110.5, -95.25, "#4D99598C", "#262640"},
      {{{"shape", "document"}, {"width", 110}, {"height", 130}}, 260.25, -100.5, "#E6E0C8", "#595959"},
      {{{"shape", "arrowRight"}}, -300.5, 60.75, "#5973B3", "#262640"},
      {{{"shape", "arrow-left"}}, -170.25, 75.5, "#B34D4DB3", "#262640"},
      {{{"shape", "doubleArrow"}, {"width", 160}, {"height", 70}}, -20.5, 60.25, "#808080", "#262640"},
      {{{"shape", "speechBubble"}}, 125.75, 70.5, "#99B34D80", "#262640"},
      {{{"shape", "database"}, {"size", Json::array({110, 120})}}, 265.5, 65.25, "#6680A6", "#1A1A33"},
  };
  const auto document = temp("shapes.bin");
  write_file(document, shape_board(oracle, shapes));
  const auto out = temp("shapes.png");
  EXPECT_EQ(render_notes(document, out, "--width 480 --height 270"), "");  // nothing left out
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_shapes.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// A grey square at the origin, which fills the middle of a 64 × 64 image framed on it.
const std::vector<ShapeRecord> kGreySquare{{{{"shape", "rect"}, {"width", 100}, {"height", 100}}, 0, 0, "#808080"}};

// The pixel in the middle of a 64 × 64 image file.
std::array<int, 4> middle_pixel(const std::filesystem::path& png) {
  const auto image = varkel_gpu::harness::read_png(png);
  if (!image) {
    ADD_FAILURE() << image.error();
    return {};
  }
  const std::uint8_t* middle = image->pixel(32, 32);
  return {middle[0], middle[1], middle[2], middle[3]};
}

// The file shows what the window shows: a record's colour comes out as the record says, not
// as the sRGB encoding the GPU target stores (#808080 would be stored as #BCBCBC).
TEST(BoardRender, RecordColoursReachTheFileAsWritten) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const auto document = temp("grey.bin");
  write_file(document, shape_board(oracle, kGreySquare));
  const auto out = temp("grey.png");
  EXPECT_EQ(render_notes(document, out), "");
  EXPECT_EQ(middle_pixel(out), (std::array<int, 4>{128, 128, 128, 255}));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

Json opaque(Json record) { return M({{"alive", true}, {"mode", "opaque"}, {"value", std::move(record)}}); }

// A value nested deeper than the document reads and a string that is not UTF-8 leave out the
// entities holding them, each named with why; the rest of the board is drawn.
TEST(BoardRender, ValuesItCannotReadLeaveOutOnlyTheirEntities) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const auto geometry = [](const char* key, Json value) {
    Json record{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 100}, {"height", 100}};
    record[key] = std::move(value);
    return M({{"alive", true}, {"components", M({{"shape-element.geometry", opaque(std::move(record))}})}});
  };
  const Json unread{{std::to_string((1ull << 32) + 8), geometry("points", crdt::test::nested(128))},  // 129 levels
                    {std::to_string((1ull << 32) + 9), geometry("label", std::string(crdt::test::kGarbledMarker))}};
  auto update = shape_board(oracle, kGreySquare, unread);
  ASSERT_TRUE(crdt::test::garble_marker(update));
  const auto document = temp("unread.bin");
  write_file(document, update);
  const auto out = temp("unread.png");
  EXPECT_EQ(render_notes(document, out),
            "varkel-board: left out 2 entities: 1 with unreadable component shape-element.geometry (a value in the "
            "document cannot be read: it holds a string that is not UTF-8) (entity 4294967305), 1 with unreadable "
            "component shape-element.geometry (a value in the document cannot be read: it nests deeper than 128 "
            "levels) (entity 4294967304)\n");
  EXPECT_EQ(middle_pixel(out), (std::array<int, 4>{128, 128, 128, 255}));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Lines of every pattern and arrowhead, a curve, polylines with sharp and rounded joints, and
// shapes beneath them: each drawn by its kind's plugin through the board's bundle table.
TEST(BoardRender, LinesAndShapes) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 20;
  const auto add = [&](Json components) {
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M(std::move(components))}});
  };
  const auto transform = [](double x, double y) {
    return M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"position", Json::array({x, y})}})}});
  };
  add({{"shape-element.geometry", opaque({{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 120},
                                           {"height", 80}})},
       {"shape-element.fill", opaque({{"type", "shape-element.fill"}, {"color", "#E0C060"}})},
       {"transform", transform(-100, 40)}});
  add({{"shape-element.geometry", opaque({{"type", "shape-element.geometry"}, {"shape", "ellipse"}, {"width", 90},
                                           {"height", 60}})},
       {"shape-element.fill", opaque({{"type", "shape-element.fill"}, {"color", "#80B0D0"}})},
       {"transform", transform(110, 40)}});
  const char* patterns[] = {"solid", "dashed", "dotted", "wavy"};
  const char* styles[] = {"triangle", "angle", "stealth", "diamond", "circle", "triangleThin"};
  for (int i = 0; i < 6; ++i) {
    const double y = -120 + i * 22;
    add({{"line.element.geometry", opaque({{"type", "line.element.geometry"}, {"startX", -200}, {"startY", y},
                                           {"endX", -20}, {"endY", y + 6}, {"color", "#3050A0CC"},
                                           {"thickness", 3}, {"pattern", patterns[i % 4]}, {"arrow", "both"},
                                           {"arrowStyle", styles[i]}})}});
  }
  add({{"line.element.geometry", opaque({{"type", "line.element.geometry"}, {"startX", 20}, {"startY", -110},
                                         {"endX", 200}, {"endY", -60}, {"ctrl1X", 80}, {"ctrl1Y", -180},
                                         {"ctrl2X", 140}, {"ctrl2Y", 10}, {"color", "#A03060CC"}, {"thickness", 4},
                                         {"pattern", "dashed"}, {"arrow", "end"}})}});
  add({{"line.element.polyline",
        opaque({{"type", "line.element.polyline"},
                {"points", Json::array({Json::array({-60, 10}), Json::array({0, 90}), Json::array({60, 10})})},
                {"color", "#208060CC"}, {"thickness", 6}, {"arrow", "end"}})}});
  add({{"line.element.polyline",
        opaque({{"type", "line.element.polyline"},
                {"points", Json::array({Json::array({-200, 110}), Json::array({-120, 110}), Json::array({-120, 60}),
                                        Json::array({200, 110})})},
                {"color", "#505050CC"}, {"thickness", 5}, {"joint", "rounded"}, {"pattern", "dotted"}})}});
  const auto document = temp("lines.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("lines.png");
  const std::string command = varkel_base::testing::build_path("board/varkel-board").string() + " render " + document.string() + " " + out.string() +
                              " --width 480 --height 300";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_lines_shapes.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Freehand strokes as a client stores them: a star filled by the non-zero rule, a half-alpha
// concave stroke, a red square over the hole and the side of a blue frame, a stroke in a group
// and a turned one.
TEST(BoardRender, FreehandStrokes) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json entities = Json::object();
  const auto id_of = [](std::uint64_t n) { return (1ull << 32) + n; };
  const auto fields = [](Json values) { return M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(values))}}); };
  const auto points = [](std::initializer_list<std::pair<double, double>> list) {
    Json out = Json::array();
    for (const auto& [x, y] : list) out.push_back(Json::array({x, y}));
    return out;
  };
  const auto add = [&](std::uint64_t n, Json components) {
    entities[std::to_string(id_of(n))] = M({{"alive", true}, {"components", M(std::move(components))}});
  };
  const auto stroke = [&](Json outline, Json color) {
    return opaque({{"type", "freedraw.stroke"}, {"points", std::move(outline)}, {"color", std::move(color)}});
  };
  Json star = Json::array();
  for (int i = 0; i < 5; ++i) {
    const double a = i * 4.0 * 3.14159265358979 / 5.0 - 3.14159265358979 / 2.0;
    star.push_back(Json::array({-150 + 60 * std::cos(a), -60 + 60 * std::sin(a)}));
  }
  add(20, {{"freedraw.stroke", stroke(star, "#2040C0")}});
  add(21, {{"freedraw.stroke", stroke(points({{-60, -110}, {40, -110}, {40, -10}, {10, -10}, {10, -80}, {-60, -80}}),
                                      Json::array({1.0, 0.0, 0.0, 0.5}))}});
  add(22, {{"freedraw.stroke", stroke(points({{80, -120}, {200, -120}, {200, 0}, {80, 0}, {80, -120}, {100, -100},
                                              {100, -20}, {180, -20}, {180, -100}, {100, -100}}),
                                      "#3060E0")}});
  add(23, {{"freedraw.stroke", stroke(points({{120, -80}, {195, -80}, {195, -40}, {120, -40}}), "#E03030")}});
  add(30, {{"group", fields(Json::object())}, {"transform", fields({{"position", Json::array({-120, 70})}})}});
  add(31, {{"freedraw.stroke", stroke(points({{0, 0}, {60, 10}, {70, 50}, {10, 60}}), "#30A050")},
           {"parent", fields({{"entity", id_of(30)}})}});
  add(32, {{"freedraw.stroke", stroke(points({{60, 40}, {180, 40}, {180, 70}, {60, 70}}), "#A040A0")},
           {"transform", fields({{"rotation", 0.4}})}});
  const Json board{{"entities", M(entities)}, {"meta", M({{"schema_version", 1}})}};
  EXPECT_TRUE(drawn_as(oracle, board, "freedraw", "--width 480 --height 300", "freedraw.png"));
}

// Ink as a client stores it: pen strokes 1, 4 and 16 thick, a curve with handles, strokes
// scaled (2, 1), mirrored (-1, -1) and turned; highlighters crossing themselves and each
// other, 300 small overlapping ones (more than the stencil's references), and a one-point
// stroke, which draws nothing.
TEST(BoardRender, InkStrokes) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json entities = Json::object();
  std::uint64_t next = 40;
  const auto points = [](std::initializer_list<std::pair<double, double>> list) {
    Json out = Json::array();
    for (const auto& [x, y] : list) out.push_back(Json::array({x, y}));
    return out;
  };
  const auto add = [&](const char* type, Json record) {
    record["type"] = type;
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{type, opaque(record)}})}});
  };
  const auto pen = [&](Json record) { add("pen.element.geometry", std::move(record)); };
  const auto highlighter = [&](Json record) { add("highlighter.element.geometry", std::move(record)); };
  pen({{"points", points({{-220, -130}, {-120, -130}})}, {"thickness", 1}, {"color", Json::array({0, 0, 0, 1})}});
  pen({{"points", points({{-220, -110}, {-120, -110}})}, {"thickness", 4}, {"color", Json::array({0.1, 0.2, 0.8, 1})}});
  pen({{"points", points({{-220, -80}, {-120, -80}})}, {"thickness", 16}, {"color", Json::array({0.8, 0.1, 0.1, 1})}});
  pen({{"points", points({{-220, -30}, {-170, -60}, {-120, -30}})},
       {"handles", Json::array({Json({{"out", Json::array({20, -30})}}), Json({{"in", Json::array({-20, 0})}, {"out", Json::array({20, 0})}}),
                                Json({{"in", Json::array({-20, -30})}})})},
       {"thickness", 6}, {"color", Json::array({0.1, 0.6, 0.2, 1})}});
  pen({{"points", points({{-60, -130}, {-20, -100}})}, {"thickness", 5}, {"scale", Json::array({2, 1})},
       {"color", Json::array({0.5, 0.2, 0.7, 1})}});
  pen({{"points", points({{-60, -60}, {-20, -40}, {0, -70}})}, {"thickness", 5}, {"scale", Json::array({-1, -1})},
       {"color", Json::array({0.9, 0.5, 0.1, 1})}});
  pen({{"points", points({{-60, 0}, {20, 0}})}, {"thickness", 8}, {"rotation", 0.6}, {"color", Json::array({0.2, 0.2, 0.2, 1})}});
  highlighter({{"points", points({{60, -120}, {200, -40}, {200, -120}, {60, -40}})}, {"thickness", 20},
               {"color", Json::array({1, 0.85, 0, 0.5})}});
  highlighter({{"points", points({{60, 0}, {200, 0}})}, {"thickness", 24}, {"color", Json::array({0, 0.7, 1, 0.4})}});
  highlighter({{"points", points({{130, -30}, {130, 40}})}, {"thickness", 24}, {"color", Json::array({1, 0.2, 0.6, 0.4})}});
  for (int i = 0; i < 300; ++i) {
    const double x = -220 + (i % 30) * 6.0, y = 40 + (i / 30) * 6.0;
    highlighter({{"points", points({{x, y}, {x + 10, y + 4}})}, {"thickness", 6}, {"color", Json::array({0.2, 0.8, 0.3, 0.35})}});
  }
  highlighter({{"points", points({{100, 100}})}, {"thickness", 30}, {"color", Json::array({1, 0, 0, 1})}});
  const Json board{{"entities", M(entities)}, {"meta", M({{"schema_version", 1}})}};
  EXPECT_TRUE(drawn_as(oracle, board, "ink", "--width 480 --height 300", "ink_strokes.png"));
}

// Connectors as a client stores them: "line" records field by field (straight, curved, elbow,
// one translucent), two with a label each, one turned along its line. A label's text is a
// text box, child of its line, that the document lists before the line.
// A board of connectors written by the document oracle: lines and labels by number.
struct ConnectorBoard {
  crdt::test::OraclePeer oracle{"layout.mjs"};
  Json entities = Json::object();

  static std::uint64_t id_of(std::uint64_t n) { return (1ull << 32) + n; }
  void add(std::uint64_t n, Json components) {
    entities[std::to_string(id_of(n))] = M({{"alive", true}, {"components", M(std::move(components))}});
  }
  static Json line(Json fields) { return M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}}); }
  // The label's text entity `text` on connector `of`; the "line.label" record to add to it.
  Json label(std::uint64_t text, std::uint64_t of, const char* words, double x, double y, bool horizontal,
             double t = 0.5) {
    add(text, {{"text.content", opaque({{"type", "text.content"}, {"x", x}, {"y", y}, {"width", 250}, {"fontSize", 18},
                                         {"padding", 4}, {"color", "#000000"}, {"alignment", "center"},
                                         {"verticalAlign", "center"}, {"centered", true}, {"text", words}})},
               {"parent", line({{"entity", id_of(of)}})}});
    return opaque({{"type", "line.label"}, {"textEntity", id_of(text)}, {"positionT", t}, {"offset", 0},
                   {"horizontal", horizontal}});
  }
  // Drawn at 480 x 300; the files are named after `name` and removed.
  auto draw(const std::string& name) {
    const Json board{{"entities", M(entities)}, {"meta", M({{"schema_version", 2}})}};
    const auto document = temp(name + ".bin");
    write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
    const auto out = temp(name + ".png");
    EXPECT_EQ(render_notes(document, out, "--width 480 --height 300"), "");  // nothing left out, fonts arrived
    auto image = varkel_gpu::harness::read_png(out);
    std::filesystem::remove(document);
    std::filesystem::remove(out);
    return image;
  }
  // Drawn and compared with the reference of that name.
  void expect_reference(const std::string& name) {
    const auto image = draw(name);
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(matches_file_reference(*image, name + ".png"));
  }
};

TEST(BoardRender, Connectors) {
  ConnectorBoard b;
  const auto line = ConnectorBoard::line;
  b.add(30, {{"line", line({{"startX", -220}, {"startY", -110}, {"endX", -20}, {"endY", -110}, {"color", "#3050A0"},
                            {"thickness", 4}, {"arrow", "end"}})}});
  b.add(31, {{"line", line({{"startX", 20}, {"startY", -110}, {"endX", 220}, {"endY", -40}, {"ctrl1X", 80},
                            {"ctrl1Y", -190}, {"ctrl2X", 160}, {"ctrl2Y", 30}, {"color", "#C0304080"}, {"thickness", 6},
                            {"pattern", "dashed"}})}});
  b.add(32, {{"line", line({{"style", "elbowH"}, {"startX", -220}, {"startY", -40}, {"endX", -20}, {"endY", 20},
                            {"color", "#208060"}, {"thickness", 4}, {"arrow", "both"}, {"arrowStyle", "circle"}})}});
  const Json upright = b.label(40, 50, "Yes", -120, 80, true);
  b.add(50, {{"line", line({{"points", Json::array({Json::array({-220, 80}), Json::array({-20, 80})})},
                            {"color", "#303040"}, {"thickness", 3}})},
             {"line.label", upright}});
  const Json turned = b.label(41, 51, "\u041d\u0435\u0442", 120, 60, false);
  b.add(51, {{"line", line({{"startX", 20}, {"startY", 110}, {"endX", 220}, {"endY", 10}, {"color", "#803080"},
                            {"thickness", 3}, {"arrow", "end"}, {"arrowStyle", "stealth"}})},
             {"line.label", turned}});
  b.expect_reference("connectors");
}

// Labelled straight, curved and elbow connectors: each label cuts its own line and any line
// passing under it; one label turns with its line.
TEST(BoardRender, ConnectorLabels) {
  ConnectorBoard b;
  const auto line = ConnectorBoard::line;
  const Json straight = b.label(40, 30, "straight", -110, -100, true);
  b.add(30, {{"line", line({{"startX", -220}, {"startY", -100}, {"endX", 0}, {"endY", -100}, {"color", "#3050A0"},
                            {"thickness", 3}})},
             {"line.label", straight}});
  // Under the straight connector's label.
  b.add(33, {{"line", line({{"startX", -110}, {"startY", -140}, {"endX", -110}, {"endY", 0}, {"color", "#C03040"},
                            {"thickness", 3}})}});
  const Json curved = b.label(41, 31, "curved", 110, -60, false);
  b.add(31, {{"line", line({{"startX", 20}, {"startY", -120}, {"endX", 220}, {"endY", 0}, {"ctrl1X", 120},
                            {"ctrl1Y", -120}, {"ctrl2X", 120}, {"ctrl2Y", 0}, {"color", "#208060"},
                            {"thickness", 3}})},
             {"line.label", curved}});
  const Json elbow = b.label(42, 32, "elbow", -60, 60, true);
  b.add(32, {{"line", line({{"style", "elbowH"}, {"startX", -200}, {"startY", 30}, {"endX", 200}, {"endY", 110},
                            {"color", "#803080"}, {"thickness", 3}, {"arrow", "end"}})},
             {"line.label", elbow}});
  b.expect_reference("connector_labels");
}

// Two labelled connectors, each passing under the other's label: each is cut under both
// labels. The board's middle is the image's: world (x, y) is pixel (240 + x, 150 + y).
TEST(BoardRender, CrossingLabelledConnectorsAreCutUnderEachOthersLabel) {
  ConnectorBoard b;
  const auto line = ConnectorBoard::line;
  const Json east = b.label(40, 30, "east", -60, 0, true, 0.35);
  b.add(30, {{"line", line({{"startX", -200}, {"startY", 0}, {"endX", 200}, {"endY", 0}, {"color", "#2040C0"},
                            {"thickness", 3}})},
             {"line.label", east}});
  const Json west = b.label(41, 31, "west", 60, -9, true, 0.65);
  b.add(31, {{"line", line({{"startX", -200}, {"startY", 30}, {"endX", 200}, {"endY", -30}, {"color", "#D02020"},
                            {"thickness", 3}})},
             {"line.label", west}});
  const auto image = b.draw("crossing_labels");
  ASSERT_TRUE(image) << image.error();
  // Whether a pixel near world (x, y) shows a line's colour: its own channel high, the others low.
  const auto shows = [&](double x, double y, int channel) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const std::uint8_t* p = image->pixel(static_cast<std::uint32_t>(240 + x + dx), static_cast<std::uint32_t>(150 + y + dy));
        const int other = channel == 0 ? 2 : 0;
        if (p[channel] > 150 && p[other] < 100 && p[1] < 100) return true;
      }
    }
    return false;
  };
  constexpr int kBlue = 2, kRed = 0;
  // Both lines are drawn away from the labels.
  EXPECT_TRUE(shows(-160, 0, kBlue));
  EXPECT_TRUE(shows(-160, 24, kRed));
  EXPECT_TRUE(shows(160, 0, kBlue));
  EXPECT_TRUE(shows(160, -24, kRed));
  // The red line under the blue line's label, and the blue line under the red line's label.
  EXPECT_FALSE(shows(-60, 9, kRed));
  EXPECT_FALSE(shows(60, 0, kBlue));
  // Each line under its own label.
  EXPECT_FALSE(shows(-60, 0, kBlue));
  EXPECT_FALSE(shows(60, -9, kRed));
}

// Text beside shapes and lines, at 14 pixels per em (signed-distance glyphs) and at 80
// (outlines), with its fonts served from the generated asset root. A background rectangle of
// the image's proportions frames the board at zoom 0.675 (480 / 640 with the fit's margin).
TEST(BoardRender, TextShapesAndLines) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 40;
  const auto add = [&](Json components) {
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M(std::move(components))}});
  };
  const auto transform = [](double x, double y) {
    return M({{"alive", true}, {"mode", "field_lww"}, {"fields", M({{"position", Json::array({x, y})}})}});
  };
  constexpr double kZoom = 0.675;
  add({{"shape-element.geometry",
        opaque({{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 640}, {"height", 400}})},
       {"shape-element.fill", opaque({{"type", "shape-element.fill"}, {"color", "#F0EEE6"}})},
       {"transform", transform(0, 0)}});
  add({{"shape-element.geometry",
        opaque({{"type", "shape-element.geometry"}, {"shape", "ellipse"}, {"width", 160}, {"height", 90}})},
       {"shape-element.fill", opaque({{"type", "shape-element.fill"}, {"color", "#80B0D0"}})},
       {"transform", transform(200, 110)}});
  add({{"line.element.geometry", opaque({{"type", "line.element.geometry"}, {"startX", -280}, {"startY", 40},
                                         {"endX", 120}, {"endY", 40}, {"color", "#3050A0"}, {"thickness", 4},
                                         {"arrow", "end"}})}});
  add({{"text-element.content", opaque({{"type", "text-element.content"}, {"text", "Varkel 80"},
                                        {"fontSize", 80 / kZoom}, {"color", "#202020"}})},
       {"transform", transform(-280, -40)}});
  add({{"text-element.content", opaque({{"type", "text-element.content"}, {"text", "Fourteen pixels, \u043c\u0438\u0440"},
                                        {"fontSize", 14 / kZoom}, {"color", "#A03030"}})},
       {"transform", transform(-280, 110)}});
  const auto document = temp("text.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("text.png");
  EXPECT_EQ(render_notes(document, out, "--width 480 --height 300"), "");  // nothing left out, fonts arrived
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_text.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}


// A text box as a client stores it: its settings as fields, its rich text as blocks of
// formatted text that peers edit character by character.
Json text_box(Json fields, Json blocks) {
  return M({{"alive", true}, {"mode", "crdt_text"}, {"content_version", 1}, {"fields", M(std::move(fields))},
            {"content", {{"$xml", std::move(blocks)}}}});
}

Json block(const char* kind, Json delta, int indent = 0) {
  Json attrs{{"kind", kind}};
  if (indent != 0) attrs["indent"] = std::to_string(indent);
  return {{"$element", "block"}, {"attrs", std::move(attrs)}, {"children", Json::array({{{"$text", std::move(delta)}}})}};
}

Json op(const char* text, Json attributes = Json::object()) {
  Json op{{"insert", text}};
  if (!attributes.empty()) op["attributes"] = std::move(attributes);
  return op;
}

// Text boxes of a paragraph with styled spans, a bullet list and a filled, centred numbered
// list, laid out by the text plugin and drawn through their runs, marks and rectangles.
TEST(BoardRender, TextBoxes) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json entities = Json::object();
  std::uint64_t next = 60;
  const auto add = [&](Json box) {
    entities[std::to_string((1ull << 32) + next++)] =
        M({{"alive", true}, {"components", M({{"text.content", std::move(box)}})}});
  };
  add(text_box({{"x", 0}, {"y", 0}, {"width", 260}, {"fontSize", 20}, {"color", "#202020"}},
               Json::array({block("paragraph", Json::array({op("Plain, "), op("bold", {{"bold", true}}),
                                                            op(", "), op("italic", {{"italic", true}}),
                                                            op(" and "),
                                                            op("marked", {{"color", "#C03030"},
                                                                              {"bgColor", "#F0E070"},
                                                                              {"underline", true}}),
                                                            op(" words that wrap onto a second line.")}))})));
  add(text_box({{"x", 300}, {"y", 0}, {"width", 200}, {"fontSize", 18}},
               Json::array({block("bullet", Json::array({op("First point")})),
                            block("bullet", Json::array({op("Nested, struck", {{"strikethrough", true}})}), 1),
                            block("bullet", Json::array({op("Last point")}))})));
  add(text_box({{"x", 0}, {"y", 140}, {"width", 300}, {"fontSize", 18}, {"alignment", "center"},
                {"fillColor", "#D8E8F0"}},
               Json::array({block("numbered", Json::array({op("One")})),
                            block("numbered", Json::array({op("Two, centred")})),
                            block("numbered", Json::array({op("Three", {{"error", true}})}))})));
  const Json board{{"entities", M(entities)}, {"meta", M({{"schema_version", 2}})}};
  const auto document = temp("boxes.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("boxes.png");
  EXPECT_EQ(render_notes(document, out, "--width 480 --height 300"), "");  // nothing left out, fonts arrived
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_text_boxes.png"));
}

// A text box far taller than the image can show even at the smallest zoom, as a user's
// pasted document gives one: the image shows its first lines legibly, from its top-left
// corner, and the user is told once what was left out and why.
TEST(BoardRender, BoxTooTallForTheImageShowsItsStart) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json blocks = Json::array();
  for (int line = 1; line <= 300; ++line) {
    const std::string text = "Line " + std::to_string(line);
    blocks.push_back(block("paragraph", Json::array({op(text.c_str())})));
  }
  const std::string id = std::to_string((1ull << 32) + 60);
  const Json board{{"entities", M({{id, M({{"alive", true},
                                           {"components", M({{"text.content",
                                                              text_box({{"x", 0}, {"y", 0}, {"width", 120},
                                                                        {"fontSize", 16}, {"color", "#202020"}},
                                                                       std::move(blocks))}})}})}})},
                   {"meta", M({{"schema_version", 2}})}};
  const auto document = temp("tall_box.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("tall_box.png");
  const std::string notes = render_notes(document, out, "--width 160 --height 90");
  EXPECT_EQ(notes,
            "varkel-board: the content (120 x 5780 units) does not fit the image even at the smallest zoom (0.02); "
            "the image shows its top-left part at zoom 1.2 and leaves the rest out\n");
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_tall_box.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// A document of "shape" records of all eighteen kinds, each labelled, beside text boxes: the
// command reads the flat records into outlines, rings and inline text and draws them all.
TEST(BoardRender, ShapeRecordsOfEveryKindAndTextBoxes) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 60;
  const auto add = [&](Json record) {
    const std::string type = record["type"].get<std::string>();
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{type, opaque(std::move(record))}})}});
  };
  const char* kinds[] = {"circle",   "rect",    "roundedRect", "ellipse",    "document",   "triangle",
                         "diamond",  "pentagon", "hexagon",    "star",       "octagon",    "arrowRight",
                         "arrowLeft", "arrowBoth", "speechBubble", "cloud",   "db",         "cross"};
  const char* styles[] = {"solid", "dashed", "dotted", "wavy"};
  for (int i = 0; i < 18; ++i) {
    Json shape{{"type", "shape"},
               {"shape", kinds[i]},
               {"position", Json::array({-270 + 90 * (i % 6), -110 + 85 * (i / 6)})},
               {"size", Json::array({80, 64})},
               {"radius", 32},
               {"rx", 40},
               {"ry", 32},
               {"fill", i % 2 == 0 ? "#CFE0EE" : "#F2DDB0"},
               {"stroke", {{"color", "#303040"}, {"width", 3}, {"style", styles[i % 4]}}},
               {"fontSize", 11},
               {"textColor", "#202020"},
               {"text", kinds[i]}};
    add(std::move(shape));
  }
  add({{"type", "text.content"}, {"x", -300}, {"y", 140}, {"width", 260}, {"fontSize", 18}, {"color", "#A03030"},
       {"text", "A text box beside the shapes"}});
  add({{"type", "text.content"}, {"x", 20}, {"y", 130}, {"width", 260}, {"fontSize", 14}, {"color", "#203070"},
       {"alignment", "right"}, {"text", "and a second one, right-aligned, that wraps onto two lines"}});
  const auto document = temp("shape_records.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("shape_records.png");
  EXPECT_EQ(render_notes(document, out, "--width 560 --height 340"), "");  // nothing left out, fonts arrived
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_shape_records.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Sticky notes as another client writes them, each key a field of its own: the default
// yellow, a gradient, a translucent note over a shape, a wide one and a long text fitted to
// its note, each with its soft shadow.
TEST(BoardRender, StickerRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 80;
  const auto add = [&](const std::string& type, Json fields) {
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{type, component}})}});
  };
  add("shape", {{"shape", "rect"}, {"position", Json::array({60, -100})}, {"size", Json::array({60, 220})},
                {"fill", "#3050A0"}, {"zIndex", 0}});
  const Json text = Json::array({{{"type", "paragraph"}, {"spans", Json::array({{{"text", "Default"}}})}}});
  add("sticker", {{"type", "sticker"}, {"x", -300}, {"y", -100}, {"blocks", text}});
  add("sticker", {{"type", "sticker"}, {"x", -120}, {"y", -100}, {"color", "#FFB0C8"}, {"fillType", "linear"},
                  {"fillColorEnd", "#A0D8FF"}, {"fillAngle", 0.8}, {"text", "Gradient"}, {"zIndex", 2}});
  add("sticker", {{"type", "sticker"}, {"x", 60}, {"y", -100}, {"color", "#FFF7AE80"}, {"text", "Translucent"},
                  {"zIndex", 3}});
  add("sticker", {{"type", "sticker"}, {"x", -210}, {"y", 110}, {"width", 360}, {"height", 180}, {"color", "#C8F0B0"},
                  {"text", "A wide note"}, {"alignment", "left"}, {"verticalAlign", "top"}});
  add("sticker", {{"type", "sticker"}, {"x", 60}, {"y", 110}, {"color", "#FFD08A"}, {"textColor", "#402000"},
                  {"text", "A long text that the note fits by shrinking its font until every word of it shows"}});
  EXPECT_TRUE(drawn_as(oracle, board, "stickers", "--width 600 --height 460", "render_stickers.png"));
}

// File cards as another client writes them: the default card, a PDF whose long name is cut,
// one without fill, a translucent grey one, custom label colours, a large card whose fonts
// stop at their caps, and sizes in each unit.
TEST(BoardRender, FileCards) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 160;
  const auto add = [&](Json fields) {
    fields["type"] = "file";
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"file", component}})}});
  };
  add({{"x", -330}, {"y", -150}});
  add({{"x", -150}, {"y", -150}, {"fileName", "Quarterly results of the northern region, final revised.pdf"},
       {"sizeBytes", 1536}});
  add({{"x", 30}, {"y", -150}, {"fileName", "notes.txt"}, {"sizeBytes", 512}, {"fillColor", "none"}});
  add({{"x", 210}, {"y", -150}, {"fileName", "photo.jpeg"}, {"sizeBytes", 10485760}, {"fillColor", "#9CA3AF"},
       {"fillOpacity", 50}});
  add({{"x", -330}, {"y", 130}, {"fileName", "table.xlsx"}, {"sizeBytes", 3221225472ull},
       {"labelTextColor", "#202020"}, {"labelFillColor", "#7CD992"}});
  add({{"x", -60}, {"y", 150}, {"width", 240}, {"height", 280}, {"fileName", "archive.zip"},
       {"sizeBytes", 1099511627776ull}});
  EXPECT_TRUE(drawn_as(oracle, board, "file_cards", "--width 860 --height 640", "file_cards.png"));
}

// A label too long for its strip stays on one line within the strip, cut short: none of its
// text (red here, so that it shows on the white card) lies outside the strip (blue).
TEST(BoardRender, FileCardLongLabelStaysOnItsStrip) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  const Json fields{{"type", "file"}, {"x", 0}, {"y", 0}, {"fileName", "a.bin"}, {"label", "SPREADSHEET ARCHIVE"},
                    {"labelTextColor", "#FF0000"}, {"labelFillColor", "#0000FF"}};
  board["entities"]["$map"][std::to_string((1ull << 32) + 170)] =
      M({{"alive", true}, {"components", M({{"file", M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(fields)}})}})}});
  const auto document = temp("file_label.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("file_label.png");
  EXPECT_EQ(render_notes(document, out, "--width 400 --height 400"), "");
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  struct Box {
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    void hold(std::uint32_t x, std::uint32_t y) {
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
  } strip, text;
  for (std::uint32_t y = 0; y < image->height; ++y) {
    for (std::uint32_t x = 0; x < image->width; ++x) {
      const std::uint8_t* p = image->pixel(x, y);
      if (p[0] < 10 && p[1] < 10 && p[2] > 245) strip.hold(x, y);
      if (p[0] > 150 && p[1] < 90 && p[2] < 90) text.hold(x, y);
    }
  }
  ASSERT_LE(strip.left, strip.right);
  ASSERT_LE(text.left, text.right) << "no label text drawn";
  EXPECT_GE(text.left + 1, strip.left);
  EXPECT_LE(text.right, strip.right + 1);
  EXPECT_GE(text.top + 1, strip.top);
  EXPECT_LE(text.bottom, strip.bottom + 1);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Web embeds as another client writes them, their pictures from the local asset root: a site
// card with a preview, a video card with only the site's icon, one with neither, one without
// a title, one stretched (2, 1) whose badge stays round, and a card 100 high.
TEST(BoardRender, EmbedCards) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 200;
  const auto add = [&](Json fields) {
    fields["type"] = "iframe.source";
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] =
        M({{"alive", true}, {"components", M({{"iframe.source", component}})}});
  };
  add({{"url", "https://site.example/article"}, {"title", "An article with a preview"}, {"provider", "Site"},
       {"preview_url", "/assets/img/photo.jpg"}, {"favicon_url", "/assets/img/round.png"}, {"x", -260},
       {"y", -190}, {"width", 240}, {"height", 170}});
  add({{"url", "https://video.example/v/1"}, {"kind", "video"}, {"title", "A video"}, {"provider", "Video"},
       {"favicon_url", "/assets/img/round.png"}, {"x", 20}, {"y", -190}, {"width", 240}, {"height", 170}});
  add({{"url", "https://plain.example/"}, {"title", "No pictures"}, {"x", 290}, {"y", -190}, {"width", 240},
       {"height", 170}});
  add({{"url", "https://untitled.example/page"}, {"x", -260}, {"y", 20}, {"width", 240}, {"height", 170}});
  add({{"url", "https://wide.example/"}, {"title", "Stretched"}, {"x", 140}, {"y", 20}, {"width", 240},
       {"height", 170}, {"scale", Json::array({2, 1})}});
  add({{"url", "https://low.example/"}, {"title", "A low card"}, {"provider", "Low"}, {"x", -200}, {"y", 200},
       {"width", 300}, {"height", 100}});
  const auto document = temp("embeds.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("embeds.png");
  // The built fonts and atlases beside the test pictures (copies: the asset server follows no
  // links).
  const auto assets = temp("embed_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  std::filesystem::copy(varkel_base::testing::source_path("board/tests/image_assets/assets/img"),
                        assets / "assets" / "img", std::filesystem::copy_options::recursive);
  EXPECT_EQ(render_notes(document, out, "--width 900 --height 560 --assets " + assets.string()), "");
  std::filesystem::remove_all(assets);
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "embeds.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// PDF pages whose documents never come: one the asset folder answers with 404, one without a
// URL, beside a shape. Both keep their placeholders, saying "Loading…", and the render settles.
TEST(BoardRender, PdfPagePlaceholders) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const std::vector<ShapeRecord> shapes{{{{"shape", "rect"}, {"width", 120}, {"height", 120}}, -330, 0, "#CFE0EE", "#262640"}};
  Json pages = Json::object();
  std::uint64_t next = 300;
  for (const Json& page : {Json{{"svgUrl", "/pdf/x.svg"}, {"x", -110}, {"y", 0}, {"width", 240}, {"height", 320}},
                           Json{{"svgUrl", " "}, {"x", 200}, {"y", 0}, {"width", 240}, {"height", 320}}}) {
    Json fields = page;
    fields["type"] = "pdf.page";
    pages[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"pdf.page", field_lww(fields)}})}});
  }
  const auto document = temp("pdf_pages.bin");
  write_file(document, shape_board(oracle, shapes, pages));
  const auto out = temp("pdf_pages.png");
  const auto assets = temp("pdf_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  EXPECT_EQ(render_notes(document, out, "--width 860 --height 400 --assets " + assets.string()), "");
  std::filesystem::remove_all(assets);
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "pdf_page_placeholders.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// PDF pages from the asset folder beside a shape: the text, image and stroke fixture pages
// (the last small enough to be drawn as a skeleton), and four that are refused or lose a
// part: one answered with 404, one of 1,100 nested groups (drawn without what lies below
// level 256: a green bar, no red one), one whose ten-level chain of uses multiplies past the
// limits, and one whose PNG promises 60,000² pixels (drawn without it).
TEST(BoardRender, PdfPages) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const std::vector<ShapeRecord> shapes{{{{"shape", "rect"}, {"width", 100}, {"height", 100}}, -560, -200, "#CFE0EE", "#262640"}};
  Json pages = Json::object();
  std::uint64_t next = 300;
  const auto add = [&](const std::string& url, float x, float y, float width, float height) {
    Json fields{{"svgUrl", url}, {"x", x}, {"y", y}, {"width", width}, {"height", height}, {"type", "pdf.page"}};
    pages[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"pdf.page", field_lww(fields)}})}});
  };
  add("/pdf/text.svg", -380, -60, 240, 310);
  add("/pdf/image.svg", -120, -60, 240, 310);
  add("/pdf/strokes.svg", -560, 0, 30, 39);
  add("/pdf/missing.svg", 110, -200, 160, 200);
  add("/pdf/nested.svg", 290, -200, 160, 200);
  add("/pdf/uses.svg", 110, 60, 160, 200);
  add("/pdf/bomb.svg", 290, 60, 160, 200);
  const auto document = temp("pdf_pages_drawn.bin");
  write_file(document, shape_board(oracle, shapes, pages));
  const auto out = temp("pdf_pages_drawn.png");
  const auto assets = temp("pdf_pages_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  const auto folder = assets / "pdf";
  std::filesystem::create_directories(folder);
  for (const char* name : {"text.svg", "image.svg", "strokes.svg"}) {
    std::filesystem::copy(varkel_base::testing::source_path("plugins/pdf/tests/fixtures") / name, folder / name);
  }
  const auto repeat = [](std::string_view text, std::size_t times) {
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i) repeated += text;
    return repeated;
  };
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="612" height="792" viewBox="0 0 612 792">)";
  const auto write_text = [&](const char* name, const std::string& body) {
    std::ofstream(folder / name, std::ios::binary) << head << body << "</svg>";
  };
  const auto bar = [](int y, const char* colour) {
    return "<path d=\"M100 " + std::to_string(y) + "H512V" + std::to_string(y + 60) + "H100Z\" fill=\"" + colour + "\"/>";
  };
  write_text("nested.svg", repeat("<g>", 200) + bar(200, "#20a040") + repeat("<g>", 100) + bar(500, "#d02020") +
                               repeat("<g>", 800) + repeat("</g>", 1'100));
  std::string uses = R"(<defs><path id="l0" d="M0 0H1V1H0Z"/>)";
  for (int level = 1; level < 10; ++level) {
    uses += "<g id=\"l" + std::to_string(level) + "\">" + repeat("<use href=\"#l" + std::to_string(level - 1) + "\"/>", 10) + "</g>";
  }
  write_text("uses.svg", uses + "</defs><use href=\"#l9\"/>");
  write_text("bomb.svg", "<image width=\"612\" height=\"792\" href=\"" +
                             pdf_test::png_uri(pdf_test::flat_png(60'000, 60'000, {0, 0, 0, 255}, 1)) +
                             "\"/><path d=\"M100 100H512V140H100Z\" fill=\"#3060a0\"/>");
  // Refused pages are logged as warnings.
  setenv("VARKEL_LOG", "warn", 1);
  const std::string notes = render_notes(document, out, "--width 1280 --height 720 --assets " + assets.string());
  unsetenv("VARKEL_LOG");
  std::filesystem::remove_all(assets);
  // Each refusal is logged once.
  EXPECT_EQ(notes.find("nested.svg"), std::string::npos) << notes;
  for (const char* cause : {"missing.svg", "uses.svg"}) {
    const auto first = notes.find(cause);
    EXPECT_NE(first, std::string::npos) << cause << " in: " << notes;
    if (first != std::string::npos) {
      EXPECT_EQ(notes.find(cause, first + 1), std::string::npos) << cause << " in: " << notes;
    }
  }
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_pdf_pages.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Hostile PDF pages made here, each on a board beside a shape: 71,120 uses of one small glyph
// (each its own skeleton bar), a fill of 5,000 random self-crossing segments, and 8,192
// distinct glyph outlines. Each run ends well, draws the shape, says what it left out, and
// keeps the page's GPU objects and glyph grids within their budgets by the plugin's own count.
TEST(BoardRender, HostilePdfPagesLeaveTheRestOfTheBoardDrawn) {
  namespace budgets = varkel_renderer::budgets;
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="612" height="792" viewBox="0 0 612 792">)";
  std::string glyph_uses = R"(<defs><path id="g" d="M0 0H0.5V0.5H0Z"/></defs>)";
  for (int row = 0; row < 254; ++row) {
    for (int column = 0; column < 280; ++column) {
      glyph_uses += "<use href=\"#g\" transform=\"translate(" + std::to_string(column * 2.2) + " " +
                    std::to_string(row * 2.4) + ")\"/>";
    }
  }
  std::string tangle = "<path fill=\"#d02020\" d=\"M0 0";
  unsigned seed = 1;
  for (int i = 0; i < 5'000; ++i) {
    seed = seed * 1'103'515'245U + 12'345U;
    const unsigned x = (seed >> 8) % 612;
    seed = seed * 1'103'515'245U + 12'345U;
    tangle += " L" + std::to_string(x) + " " + std::to_string((seed >> 8) % 792);
  }
  tangle += "Z\"/>";
  std::string outlines = "<defs>";
  std::string outline_uses;
  for (int i = 0; i < 8'192; ++i) {
    const std::string width = std::to_string(1.0 + i / 8192.0);
    outlines += "<path id=\"o" + std::to_string(i) + "\" d=\"M0 0H" + width + "V1H0Z\"/>";
    outline_uses += "<use href=\"#o" + std::to_string(i) + "\" transform=\"translate(" + std::to_string(i % 100 * 6) +
                    " " + std::to_string(i / 100 * 9) + ")\"/>";
  }
  outlines += "</defs>" + outline_uses;
  const struct {
    const char* name;
    std::string body;
    std::string left_out;  // the run's note, or none
    std::uint64_t grid_bytes;
    std::uint32_t bars;
  } pages[] = {
      {"glyph_uses", glyph_uses, "", vector_region_bytes(1), 71'120},
      {"tangle", tangle,
       "left out 1 entity: 1 with path fills too large or too tangled to tessellate (entity 4294967596)",
       vector_region_bytes(1), 0},
      {"outlines", outlines,
       "left out 1 entity: 1 with glyph outlines beyond the glyph grid budget (entity 4294967596)",
       budgets::kPdfGlyphGridBytes, 8'192},
  };
  crdt::test::OraclePeer oracle("layout.mjs");
  const auto assets = temp("hostile_pdf_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets,
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(assets / "pdf");
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    std::ofstream(assets / "pdf" / (std::string(page.name) + ".svg"), std::ios::binary)
        << head << page.body << "</svg>";
    const Json fields{{"svgUrl", "/pdf/" + std::string(page.name) + ".svg"},
                      {"x", 0},
                      {"y", 0},
                      {"width", 160},
                      {"height", 200},
                      {"type", "pdf.page"}};
    const Json entities{{std::to_string((1ull << 32) + 300),
                         M({{"alive", true}, {"components", M({{"pdf.page", field_lww(fields)}})}})}};
    const auto document = temp(std::string(page.name) + ".bin");
    const ShapeRecord shape{{{"shape", "rect"}, {"width", 100}, {"height", 100}}, -200, 0, "#CFE0EE", nullptr};
    write_file(document, shape_board(oracle, {shape}, entities));
    const auto out = temp(std::string(page.name) + ".png");
    setenv("VARKEL_LOG", "warn,pdf=debug", 1);
    const std::string notes = render_notes(document, out, "--width 640 --height 360 --assets " + assets.string());
    unsetenv("VARKEL_LOG");
    const auto image = varkel_gpu::harness::read_png(out);
    std::filesystem::remove(document);
    std::filesystem::remove(out);
    ASSERT_TRUE(image) << image.error();
    std::size_t shape_pixels = 0;
    for (std::uint32_t y = 0; y < image->height; ++y) {
      for (std::uint32_t x = 0; x < image->width; ++x) {
        const std::uint8_t* p = image->pixel(x, y);
        shape_pixels += std::abs(p[0] - 207) <= 3 && std::abs(p[1] - 224) <= 3 && std::abs(p[2] - 238) <= 3 ? 1 : 0;
      }
    }
    EXPECT_GT(shape_pixels, 1'000U);
    if (page.left_out.empty()) {
      EXPECT_EQ(notes.find("left out"), std::string::npos) << notes;
    } else {
      EXPECT_NE(notes.find(page.left_out), std::string::npos) << notes;
    }
    // The plugin's account of the page: "... {bytes} bytes, {grid} of them glyph grids ({board}
    // of the board's {budget}), {bars} skeleton bars in one draw".
    const auto account = notes.find(" of them glyph grids (");
    ASSERT_NE(account, std::string::npos) << notes;
    const auto number_before = [&](std::size_t end) {
      const auto start = notes.rfind(' ', end - 1) + 1;
      return std::stoull(notes.substr(start, end - start));
    };
    EXPECT_EQ(number_before(account), page.grid_bytes);
    EXPECT_LE(page.grid_bytes, budgets::kPdfGlyphGridBytes);
    const auto bars = notes.find(" skeleton bars in one draw", account);
    ASSERT_NE(bars, std::string::npos) << notes;
    EXPECT_EQ(number_before(bars), page.bars);
  }
  std::filesystem::remove_all(assets);
}

// Vote badges over three shapes, drawn with a voting session given on the command line: an
// active session (a count and two "+" to vote with), then the results of an ended one.
TEST(BoardRender, VoteBadges) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const std::vector<ShapeRecord> shapes{
      {{{"shape", "rect"}, {"width", 140}, {"height", 100}}, -180, 0, "#CFE0EE", "#262640"},
      {{{"shape", "circle"}, {"radius", 55}}, 0, 0, "#F2DDB0", "#262640"},
      {{{"shape", "rect"}, {"width", 140}, {"height", 100}}, 180, 0, "#D7EBC8", "#262640"},
  };
  const auto document = temp("votes.bin");
  write_file(document, shape_board(oracle, shapes));
  const std::string ids = R"("candidateIds": ["4294967297", "4294967298", "4294967299"])";
  const struct {
    std::string config;
    const char* reference;
  } sessions[] = {
      {R"({"status": "active", "myStatus": "joined", "votesPerParticipant": 3, "myVotesUsed": 1, )" + ids +
           R"(, "counts": {"4294967297": 2}})",
       "vote_badges_active.png"},
      {R"({"status": "ended", )" + ids + R"(, "counts": {"4294967297": 4, "4294967298": 2}})", "vote_badges_ended.png"},
  };
  for (const auto& session : sessions) {
    const auto out = temp("votes.png");
    EXPECT_EQ(render_notes(document, out, "--width 560 --height 240 --plugin-config voting '" + session.config + "'"),
              "");
    const auto image = varkel_gpu::harness::read_png(out);
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(matches_file_reference(*image, session.reference));
    std::filesystem::remove(out);
  }
  std::filesystem::remove(document);
}

// Reactions on sticky notes as another client writes them: one, three and twelve reactions,
// a note too small on screen for counts, and counts 9 and 10; each badge with its emoji and
// count in a row under its note.
TEST(BoardRender, StickerReactions) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 180;
  const auto reactions = [](std::vector<std::pair<std::string, int>> counts) {
    Json list = Json::array();
    int user = 0;
    for (const auto& [emoji, count] : counts) {
      for (int i = 0; i < count; ++i, ++user) {
        list.push_back({{"emoji", emoji}, {"userId", "u" + std::to_string(user)}, {"displayName", ""}});
      }
    }
    return list;
  };
  const auto add = [&](float x, float y, float side, Json list) {
    const Json fields = M({{"type", "sticker"}, {"x", x}, {"y", y}, {"width", side}, {"height", side},
                           {"text", "Note"}, {"reactions", std::move(list)}});
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", fields}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"sticker", component}})}});
  };
  add(-300, -150, 240, reactions({{"👍", 1}}));
  add(0, -150, 240, reactions({{"👍", 1}, {"🔥", 1}, {"🎉", 1}}));
  add(300, -150, 240, reactions({{"👍", 12}}));
  add(-300, 170, 120, reactions({{"👍", 2}, {"🎉", 1}}));
  add(0, 170, 240, reactions({{"🔥", 9}}));
  add(300, 170, 240, reactions({{"🔥", 10}}));
  EXPECT_TRUE(drawn_as(oracle, board, "sticker_reactions", "--width 960 --height 720", "render_sticker_reactions.png"));
}

// Animations as another client writes them, drawn still at their first frame: looping,
// stopped, rotated and scaled 2 × 1 elements of one file beside a shape, one a billion frames
// long, and elements whose files are missing, not JSON, nested a million arrays deep, or a
// precomposition that contains itself. Each file that cannot be had is named once.
TEST(BoardRender, Animations) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 200;
  const auto add = [&](Json fields) {
    fields["type"] = "animation";
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"animation", component}})}});
  };
  add({{"filePath", "shapes.json"}, {"x", -220}, {"y", -80}, {"size", 150}});
  add({{"filePath", "shapes.json"}, {"x", -40}, {"y", -80}, {"size", 150}, {"playing", false}});
  add({{"filePath", "shapes.json"}, {"x", 140}, {"y", -80}, {"size", 150}, {"rotation", 0.5}});
  add({{"filePath", "shapes.json"}, {"x", -130}, {"y", 90}, {"size", 100}, {"scale", Json::array({2, 1})}});
  add({{"filePath", "precomp.json"}, {"x", 100}, {"y", 90}, {"size", 120}});
  for (const char* failing : {"missing.json", "bad.json", "deep.json"}) {
    add({{"filePath", failing}, {"x", 250}, {"y", 90}, {"size", 60}});
  }
  add({{"filePath", "long.json"}, {"x", 330}, {"y", 90}, {"size", 60}});
  const Json shape = M({{"alive", true}, {"mode", "field_lww"},
                        {"fields", M({{"type", "sticker"}, {"x", 250}, {"y", -80}, {"width", 100}, {"height", 100},
                                      {"text", "Shape"}})}});
  entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"sticker", shape}})}});
  const auto document = temp("animations.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));

  const auto assets = temp("animation_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  const auto lottie = assets / "assets" / "lottie";
  std::filesystem::create_directories(lottie);
  const auto put = [&](const char* name, const std::string& text) { std::ofstream(lottie / name) << text; };
  // The first group is drawn on top.
  const std::string group_of_shapes =
      R"([{"ty":"gr","it":[{"ty":"sh","ks":{"k":{"i":[[0,0],[0,0]],"o":[[0,0],[0,0]],"v":[[20,80],[80,80]],"c":false}}},)"
      R"({"ty":"st","c":{"k":[0.1,0.6,0.2,1]},"o":{"k":100},"w":{"k":8},"lc":2,"lj":2}]},)"
      R"({"ty":"gr","it":[{"ty":"el","p":{"k":[50,45]},"s":{"k":[40,40]}},{"ty":"fl","c":{"k":[0.95,0.65,0.1,1]},"o":{"k":100}}]},)"
      R"({"ty":"gr","it":[{"ty":"rc","p":{"k":[50,50]},"s":{"k":[70,70]}},{"ty":"fl","c":{"k":[0.2,0.4,0.8,1]},"o":{"k":100}}]}])";
  const auto composition = [&](const std::string& op, const std::string& extra, const std::string& layers) {
    return R"({"v":"5.7.0","fr":30,"ip":0,"op":)" + op + R"(,"w":100,"h":100)" + extra + R"(,"layers":)" + layers + "}";
  };
  put("shapes.json", composition("60", "", R"([{"ty":4,"ip":0,"op":60,"ks":{},"shapes":)" + group_of_shapes + "}]"));
  put("long.json", composition("1e9", "", R"([{"ty":4,"ip":0,"op":1e9,"ks":{},"shapes":)" + group_of_shapes + "}]"));
  put("precomp.json", composition("60", R"(,"assets":[{"id":"loop","layers":[{"ty":0,"refId":"loop","ip":0,"op":60,"ks":{}},)"
                                        R"({"ty":4,"ip":0,"op":60,"ks":{},"shapes":)" + group_of_shapes + "}]}]",
                                  R"([{"ty":0,"refId":"loop","ip":0,"op":60,"ks":{}}])"));
  put("bad.json", R"({"v":"5.7.0","fr":30,"ip":0,"op":)");
  put("deep.json", std::string(1000000, '[') + std::string(1000000, ']'));

  const auto out = temp("animations.png");
  const std::string notes = render_notes(document, out, "--width 640 --height 360 --assets " + assets.string());
  std::filesystem::remove_all(assets);
  for (const char* failing : {"missing.json", "bad.json", "deep.json"}) {
    const std::string name = std::string(" ") + failing + ": ";
    const auto first = notes.find(name);
    EXPECT_NE(first, std::string::npos) << failing << "\n" << notes;
    EXPECT_EQ(notes.find(name, first + 1), std::string::npos) << failing << "\n" << notes;
  }
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_animations.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// A 3,601-frame animation as another client writes it, drawn on clocks standing at 0 and at
// 1 s: the playing element shows the frame of each moment (its square moved), the stopped one
// beside it the same frame both times.
TEST(BoardRender, AnimationsOnAStandingClockShowTheirMoment) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 200;
  for (const auto& [x, playing] : {std::pair{-120, true}, {120, false}}) {
    const Json fields{{"type", "animation"}, {"filePath", "moving.json"}, {"x", x}, {"y", 0}, {"size", 150},
                      {"playing", playing}};
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(fields)}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"animation", component}})}});
  }
  const auto document = temp("clock_animations.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto assets = temp("clock_animation_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(assets / "assets" / "lottie");
  // A red square that crosses the picture in its first two seconds, of two minutes.
  std::ofstream(assets / "assets" / "lottie" / "moving.json")
      << R"({"v":"5.7.0","fr":30,"ip":0,"op":3601,"w":100,"h":100,"layers":[{"ty":4,"ip":0,"op":3601,"ks":{},)"
         R"("shapes":[{"ty":"gr","it":[{"ty":"rc","p":{"a":1,"k":[{"t":0,"s":[25,50]},{"t":60,"s":[75,50]}]},)"
         R"("s":{"k":[40,40]}},{"ty":"fl","c":{"k":[0.9,0.1,0.1,1]},"o":{"k":100}}]}]}]})";
  const auto drawn_at = [&](const char* clock) {
    const auto out = temp("clock_animations.png");
    EXPECT_EQ(render_notes(document, out, std::string("--width 480 --height 270 --clock ") + clock + " --assets " +
                                              assets.string()),
              "");
    auto image = varkel_gpu::harness::read_png(out);
    std::filesystem::remove(out);
    return image;
  };
  const auto at_zero = drawn_at("0");
  const auto at_one = drawn_at("1000");
  std::filesystem::remove_all(assets);
  std::filesystem::remove(document);
  ASSERT_TRUE(at_zero) << at_zero.error();
  ASSERT_TRUE(at_one) << at_one.error();
  // Columns of the left (playing) and the right (stopped) element.
  const auto half = [](const varkel_gpu::RgbaImage& image, bool left) {
    std::vector<std::uint8_t> bytes;
    std::size_t red = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = left ? 0 : image.width / 2; x < (left ? image.width / 2 : image.width); ++x) {
        const std::uint8_t* px = image.pixel(x, y);
        bytes.insert(bytes.end(), px, px + 4);
        red += px[0] > 200 && px[1] < 60 && px[2] < 60 ? 1 : 0;
      }
    }
    return std::pair{bytes, red};
  };
  for (const bool left : {true, false}) {
    EXPECT_GT(half(*at_zero, left).second, 100u) << left;
    EXPECT_GT(half(*at_one, left).second, 100u) << left;
  }
  EXPECT_NE(half(*at_zero, true).first, half(*at_one, true).first);
  EXPECT_EQ(half(*at_zero, false).first, half(*at_one, false).first);
}

// Mind maps as another client writes them, each node as wide as its typed title: a horizontal
// map with curved connectors, a vertical one with elbows, and a manual one whose connector goes
// around a node; the nodes in the four shapes and three branch colours, the automatic maps laid
// out around their roots; a folded branch shows its badge, and the map nearest the pointer (resting
// on the board's origin) its collapse controls.
TEST(BoardRender, MindMapRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  const auto id = [](std::uint64_t n) { return (1ull << 32) + n; };
  const auto add = [&](std::uint64_t n, Json fields) {
    fields["type"] = "mindmap.node";
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string(id(n))] = M({{"alive", true}, {"components", M({{"mindmap.node", component}})}});
  };
  const auto child = [&](std::uint64_t n, std::uint64_t root, std::uint64_t parent, Json fields) {
    fields["root"] = id(root);
    fields["parent"] = id(parent);
    add(n, std::move(fields));
  };
  add(160, {{"title", "Plan"}, {"width", 84}, {"height", 44}, {"x", -120}, {"y", -90}});
  child(161, 160, 160, {{"title", "Design"}, {"width", 104}, {"height", 44}, {"side", "right"}, {"order", 0}, {"shape", "rect"},
                        {"branchColor", "#22C55E"}, {"collapsed", true}});
  child(162, 160, 160, {{"title", "Build"}, {"width", 90}, {"height", 44}, {"side", "right"}, {"order", 1}, {"shape", "square"},
                        {"branchColor", "#F59E0B"}});
  child(163, 160, 160, {{"title", "Ship"}, {"width", 84}, {"height", 44}, {"side", "left"}, {"shape", "none"}});
  child(164, 160, 161, {{"title", "Sketches"}, {"width", 124}, {"height", 44}, {"side", "right"}, {"shape", "rect"}, {"branchColor", "#22C55E"}});
  add(170, {{"title", "Team"}, {"width", 100}, {"height", 44}, {"x", 0}, {"y", 130}, {"direction", "vertical"}, {"shape", "rect"},
            {"connectorStyle", "elbow"}});
  child(171, 170, 170, {{"title", "Ann"}, {"width", 80}, {"height", 44}, {"side", "down"}, {"order", 0}, {"branchColor", "#F59E0B"}});
  child(172, 170, 170, {{"title", "Bo"}, {"width", 70}, {"height", 44}, {"side", "down"}, {"order", 1}, {"shape", "square"},
                        {"branchColor", "#22C55E"}});
  child(173, 170, 170, {{"title", "Cy"}, {"width", 76}, {"height", 44}, {"side", "up"}, {"shape", "none"}, {"branchColor", "#22C55E"}});
  // A manual map whose "Far" node is reached around the narrow "Wall" on its entry side.
  add(180, {{"title", "Idea"}, {"width", 90}, {"height", 44}, {"x", -380}, {"y", 200}, {"auto", false}});
  child(181, 180, 180, {{"title", "Far"}, {"width", 90}, {"height", 44}, {"side", "right"}, {"x", -160}, {"y", 200}});
  child(182, 180, 180, {{"title", "Wall"}, {"width", 30}, {"height", 110}, {"side", "right"}, {"order", 1}, {"x", -215},
                        {"y", 200}, {"shape", "none"}});
  EXPECT_TRUE(drawn_as(oracle, board, "mind_map", "--width 720 --height 520", "render_mind_map.png"));
}

// Sticker stacks as another client writes them: the default pad, a wide one in blue, a small
// one drawn at the least size, and one whose colour is a name, drawn in the default yellow;
// each with its title, its layers and its resting top sheet.
TEST(BoardRender, StickerStackRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 120;
  const auto add = [&](Json fields) {
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"sticker-stack", component}})}});
  };
  add({{"type", "sticker-stack"}, {"x", -170}, {"y", -60}});
  add({{"type", "sticker-stack"}, {"x", 130}, {"y", -40}, {"width", 300}, {"height", 200}, {"color", "#A0D8FF"},
       {"text", "Roadmap"}, {"zIndex", 2}});
  add({{"type", "sticker-stack"}, {"x", -170}, {"y", 170}, {"width", 30}, {"height", 20}, {"color", "#FFB0C8"},
       {"text", "Tiny"}});
  add({{"type", "sticker-stack"}, {"x", 60}, {"y", 190}, {"width", 120}, {"height", 90}, {"color", "red"},
       {"text", "Named colour"}});
  EXPECT_TRUE(drawn_as(oracle, board, "sticker_stacks", "--width 640 --height 520", "render_sticker_stacks.png"));
}

// Task cards as another client writes them: a two-line title with status, dates and three
// tags; an assignee without a picture, shown by initials; a collapsed card whose title scrolls;
// an untitled card. Each drawn from its parts: body, panel, chips and buttons.
TEST(BoardRender, TaskCardRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 140;
  const auto add = [&](Json fields) {
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"task-card", component}})}});
  };
  const Json tags = Json::array({Json{{"id", "a"}, {"label", "Docs"}}, Json{{"id", "b"}, {"label", "Urgent"}, {"color", "#EF4444"}},
                                 Json{{"id", "c"}, {"label", "Q1"}, {"color", "#FDE68A"}}});
  add({{"type", "task-card"}, {"x", -190}, {"y", -110}, {"width", 340}, {"height", 168},
       {"title", "Write the release notes for the spring update"}, {"status", "s1"}, {"statusLabel", "In progress"},
       {"statusColor", "#22C55E"}, {"startDate", "2024-03-05"}, {"endDate", "2024-03-20"}, {"tags", tags}});
  add({{"type", "task-card"}, {"x", 190}, {"y", -110}, {"width", 340}, {"height", 168}, {"color", "#F97316"},
       {"title", "Review the design"}, {"assignee", "u1"}, {"assigneeName", "anna maria smith"},
       {"assigneeColor", "#7C3AED"}, {"endDate", "2024-04-01"}});
  add({{"type", "task-card"}, {"x", -190}, {"y", 110}, {"width", 340}, {"height", 60}, {"collapsedHeight", 60},
       {"color", "#0EA5E9"},
       {"title", "A collapsed card whose long title does not fit in its height and scrolls with the two buttons"}});
  add({{"type", "task-card"}, {"x", 190}, {"y", 110}, {"width", 340}, {"height", 168}, {"title", ""}, {"zIndex", 2}});
  const auto document = temp("task_cards.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("task_cards.png");
  EXPECT_EQ(render_notes(document, out,
                         "--width 800 --height 440 --assets " + varkel_base::testing::build_path("asset-root").string()),
            "");
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_task_cards.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Flip cards as another client writes them, their pictures from the local asset root: a front
// with text, a card showing its back, a picture above the text, a cover picture of another
// aspect (cut by the card, not stretched), a horizontal card, and a face whose picture file is
// truncated and still shows its text.
TEST(BoardRender, FlipCards) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 300;
  const auto add = [&](Json fields) {
    fields["type"] = "flip-card";
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(std::move(fields))}});
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{"flip-card", component}})}});
  };
  const auto picture = [](const char* file, const char* mode, int width, int height) {
    return Json{{"url", std::string("/assets/img/") + file}, {"mode", mode}, {"width", width}, {"height", height}};
  };
  add({{"x", -400}, {"y", -125}, {"width", 160}, {"height", 220}, {"frontText", "Hello there"}});
  add({{"x", -220}, {"y", -125}, {"width", 160}, {"height", 220}, {"activeSide", "back"}, {"frontText", "Front"},
       {"backText", "The back"}});
  add({{"x", -40}, {"y", -125}, {"width", 160}, {"height", 220},
       {"front", {{"text", "Photo"}, {"image", picture("photo.jpg", "split", 64, 48)}}}});
  // Among others: each card's picture stays within its own body, whatever else clips.
  add({{"x", -220}, {"y", 130}, {"width", 160}, {"height", 220},
       {"front", {{"text", "hidden"}, {"image", picture("natural.png", "cover", 40, 24)}}}});
  add({{"x", 250}, {"y", -125}, {"orientation", "horizontal"}, {"width", 240}, {"height", 160}, {"fontSize", 18},
       {"frontText", "Wide"}, {"textColor", "#7C3AED"}});
  add({{"x", -400}, {"y", 130}, {"width", 160}, {"height", 220},
       {"front", {{"text", "Still here"}, {"image", picture("truncated.png", "split", 60, 60)}}}});
  add({{"x", -40}, {"y", 130}, {"width", 160}, {"height", 220}, {"front", {{"text", "Beside"}, {"backgroundColor", "#BFDBFE"}}}});
  const auto document = temp("flip_cards.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("flip_cards.png");
  const auto assets = temp("flip_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  std::filesystem::copy(varkel_base::testing::source_path("board/tests/image_assets/assets/img"),
                        assets / "assets" / "img", std::filesystem::copy_options::recursive);
  const std::string notes = render_notes(document, out, "--width 1000 --height 520 --assets " + assets.string());
  std::filesystem::remove_all(assets);
  EXPECT_NE(notes.find("Image load failed: /assets/img/truncated.png"), std::string::npos) << notes;
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_flip_cards.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Colours within 3 steps of each other on every channel: a record's colour as drawn.
bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
}

// The colours of the runs at least `least` pixels long along row y, left to right, a run
// being pixels near its first; neighbouring runs of one colour count once.
std::vector<std::array<int, 3>> long_runs(const varkel_gpu::RgbaImage& image, std::uint32_t y, std::uint32_t least) {
  std::vector<std::array<int, 3>> out;
  const auto colour = [&](std::uint32_t x) {
    const std::uint8_t* p = image.pixel(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  for (std::uint32_t x = 0; x < image.width;) {
    const auto first = colour(x);
    std::uint32_t end = x + 1;
    while (end < image.width && near(colour(end), first)) ++end;
    if (end - x >= least && (out.empty() || !near(out.back(), first))) out.push_back(first);
    x = end;
  }
  return out;
}

// Five flip cards in a row, the fourth covered by a picture 250 times as wide as it is high,
// made here: the picture is cut to its card, so each neighbour keeps its own colour and the
// content bounds stay the row's (the run says nothing of a content too large to fit).
TEST(BoardRender, FlipCardCoverPictureStaysOnItsCard) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  const std::array<std::array<int, 3>, 5> colours{{{0xF8, 0xC8, 0xDC}, {0xBF, 0xDB, 0xFE}, {0xBB, 0xF7, 0xD0},
                                                   {0xE0, 0x20, 0x20}, {0xFD, 0xE6, 0x8A}}};
  const char* backgrounds[] = {"#F8C8DC", "#BFDBFE", "#BBF7D0", "#FFFFFF", "#FDE68A"};
  for (int i = 0; i < 5; ++i) {
    Json front{{"text", ""}, {"backgroundColor", backgrounds[i]}};
    if (i == 3) front["image"] = {{"url", "/assets/img/wide.png"}, {"mode", "cover"}, {"width", 2000}, {"height", 8}};
    const Json fields{{"type", "flip-card"}, {"x", -360 + 180 * i}, {"y", 0}, {"width", 160}, {"height", 220},
                      {"zIndex", i + 1}, {"front", front}};
    const Json component = M({{"alive", true}, {"mode", "field_lww"}, {"fields", M(fields)}});
    entities[std::to_string((1ull << 32) + 400 + i)] = M({{"alive", true}, {"components", M({{"flip-card", component}})}});
  }
  const auto document = temp("flip_cover.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto assets = temp("flip_cover_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(assets / "assets" / "img");
  std::ofstream(assets / "assets" / "img" / "wide.png", std::ios::binary) << pdf_test::flat_png(2000, 8, {0xE0, 0x20, 0x20, 0xFF}, 8);
  const auto out = temp("flip_cover.png");
  EXPECT_EQ(render_notes(document, out, "--width 900 --height 300 --assets " + assets.string()), "");
  std::filesystem::remove_all(assets);
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  std::vector<std::array<int, 3>> cards;
  for (const auto& run : long_runs(*image, image->height / 2, 20)) {
    const auto card = std::ranges::find_if(colours, [&](const auto& colour) { return near(colour, run); });
    if (card != colours.end()) cards.push_back(*card);
  }
  const std::vector<std::array<int, 3>> each_its_own(colours.begin(), colours.end());
  EXPECT_EQ(cards, each_its_own);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Every primitive on one board: shapes, lines, a text run, a text box with emoji, and icons
// of the icon atlas (recoloured, with a gradient, in their own colours) and of the system
// emoji atlas. The command waits for the icon atlases as it waits for the fonts.
TEST(BoardRender, EveryPrimitiveWithIconsAndEmoji) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 80;
  const auto add = [&](Json record) {
    const std::string type = record["type"].get<std::string>();
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M({{type, opaque(std::move(record))}})}});
  };
  add({{"type", "shape"}, {"shape", "roundedRect"}, {"position", Json::array({-200, -70})}, {"size", Json::array({150, 90})},
       {"fill", "#CFE0EE"}, {"stroke", {{"color", "#303040"}, {"width", 3}}}, {"fontSize", 14}, {"textColor", "#202020"},
       {"text", "A shape"}});
  add({{"type", "shape"}, {"shape", "star"}, {"position", Json::array({-200, 70})}, {"size", Json::array({90, 90})},
       {"fill", "#F2DDB0"}, {"stroke", {{"color", "#805020"}, {"width", 2}, {"style", "dashed"}}}});
  add({{"type", "line.element.geometry"}, {"startX", -110}, {"startY", 70}, {"endX", 40}, {"endY", 70},
       {"color", "#3050A0"}, {"thickness", 4}, {"arrow", "end"}});
  entities[std::to_string((1ull << 32) + next++)] =
      M({{"alive", true},
         {"components", M({{"text-element.content", opaque({{"type", "text-element.content"}, {"text", "A text run"},
                                                             {"fontSize", 20}, {"color", "#A03030"}})},
                           {"transform", field_lww({{"position", Json::array({-110, 20})}})}})}});
  add({{"type", "text.content"}, {"x", -40}, {"y", -110}, {"width", 220}, {"fontSize", 18}, {"color", "#202020"},
       {"fillColor", "#F4F0E4"}, {"text", "A box with emoji \U0001F600 \u2764 \U0001F525 in its words"}});
  add({{"type", "svg.icon"}, {"icon", "star"}, {"atlas", "/assets/svg/icons.atlas"}, {"width", 48}, {"height", 48},
       {"x", 90}, {"y", 40}, {"color", "#E0A020"}});
  add({{"type", "svg.icon"}, {"icon", "made-radial"}, {"atlas", "/assets/svg/icons.atlas"}, {"width", 56}, {"height", 56},
       {"x", 160}, {"y", 40}});
  add({{"type", "svg.icon"}, {"icon", "made-ring"}, {"atlas", "/assets/svg/icons.atlas"}, {"width", 48}, {"height", 48},
       {"x", 90}, {"y", 110}, {"rotation", 0.3}});
  add({{"type", "svg.icon"}, {"icon", "1f60d"}, {"atlas", "/assets/emoji/system_emoji.atlas"}, {"width", 56},
       {"height", 56}, {"x", 160}, {"y", 110}});
  const auto document = temp("primitives.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("primitives.png");
  // Nothing left out, and nothing still loading when the image was taken.
  EXPECT_EQ(render_notes(document, out, "--width 560 --height 340"), "");
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_primitives.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}


namespace fonts_missing {

namespace fs = std::filesystem;

// A board of every kind that carries text, and others beside it, on a light background
// rectangle that frames the view at zoom 0.72 (800 / 1000 with the fit's margin). Each
// text sits in its own cell of 250 × 120 board units, dark (#202020) on light fills.
constexpr double kZoom = 0.72;
constexpr int kWidth = 800;
constexpr int kHeight = 480;

struct Cell {
  std::string what;
  int column = 0;
  int row = 0;
};

double left(int column) { return -500.0 + 250.0 * column; }
double top(int row) { return -300.0 + 120.0 * row; }

struct Board {
  Json entities = Json::object();
  std::vector<Cell> text_cells;
  std::uint64_t next = 100;

  void add(Json components) {
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M(std::move(components))}});
  }
  void record(Json record) {
    const std::string type = record["type"].get<std::string>();
    add({{type, opaque(std::move(record))}});
  }
  void run(const std::string& what, int column, int row, const std::string& font, bool bold, bool italic,
           double pixels) {
    const double size = pixels / kZoom;
    const double baseline = top(row) + (pixels < 50 ? 40.0 : 100.0);
    add({{"text-element.content", opaque({{"type", "text-element.content"}, {"text", what}, {"fontId", font},
                                          {"bold", bold}, {"italic", italic}, {"fontSize", size},
                                          {"color", "#202020"}})},
         {"transform", field_lww({{"position", Json::array({left(column) + 10.0, baseline})}})}});
    text_cells.push_back({what, column, row});
  }
};

std::vector<std::uint8_t> every_kind(crdt::test::OraclePeer& oracle, std::vector<Cell>& text_cells) {
  Board board;
  board.add({{"shape-element.geometry",
              opaque({{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 1000}, {"height", 600}})},
             {"shape-element.fill", opaque({{"type", "shape-element.fill"}, {"color", "#F0EEE6"}})},
             {"transform", field_lww({{"position", Json::array({0, 0})}})}});
  const char* faces[] = {"Regular", "Bold", "Italic", "Both"};
  for (int i = 0; i < 4; ++i) board.run(faces[i], i, 0, "roboto", i % 2 == 1, i >= 2, 14);
  for (int i = 0; i < 4; ++i) board.run(std::string(faces[i]).substr(0, 2), i, 1, "roboto", i % 2 == 1, i >= 2, 80);
  board.run("DejaVu", 0, 2, "dejavu-sans", false, false, 14);
  board.run("Dv", 1, 2, "dejavu-sans", true, false, 80);
  board.run("DejaVu slant", 2, 2, "dejavu-sans", false, true, 14);
  board.run("Unknown font", 3, 2, "no-such-font", false, false, 14);
  board.record({{"type", "text.content"}, {"x", left(0) + 10}, {"y", top(3) + 10}, {"width", 230}, {"fontSize", 20},
                {"color", "#202020"}, {"text", "A text box"}});
  board.text_cells.push_back({"text box", 0, 3});
  const Json spans = Json::array({op("Plain "), op("bold ", {{"bold", true}}), op("italic ", {{"italic", true}}),
                                  op("both", {{"bold", true}, {"italic", true}})});
  board.add({{"text.content", text_box({{"x", left(1) + 10}, {"y", top(3) + 10}, {"width", 230}, {"fontSize", 20},
                                        {"color", "#202020"}},
                                       Json::array({block("paragraph", spans)}))}});
  board.text_cells.push_back({"styled text box", 1, 3});
  board.record({{"type", "text.content"}, {"x", left(2) + 10}, {"y", top(3) + 10}, {"width", 230}, {"fontSize", 20},
                {"color", "#202020"}, {"fontId", "dejavu-sans"}, {"text", "DejaVu box"}});
  board.text_cells.push_back({"dejavu text box", 2, 3});
  board.record({{"type", "line.element.geometry"}, {"startX", left(3) + 20}, {"startY", top(3) + 60},
                {"endX", left(3) + 200}, {"endY", top(3) + 60}, {"color", "#3050A0"}, {"thickness", 4},
                {"arrow", "end"}});
  const char* shapes[] = {"rect", "ellipse", "star"};
  for (int i = 0; i < 3; ++i) {
    board.record({{"type", "shape"}, {"shape", shapes[i]}, {"position", Json::array({left(i) + 125, top(4) + 60})},
                  {"size", Json::array({200, 100})}, {"fill", "#CFE0EE"},
                  {"stroke", {{"color", "#A0B0C0"}, {"width", 2}}}, {"fontSize", 20}, {"textColor", "#202020"},
                  {"text", shapes[i]}});
    board.text_cells.push_back({std::string("label of ") + shapes[i], i, 4});
  }
  board.record({{"type", "svg.icon"}, {"icon", "star"}, {"atlas", "/assets/svg/icons.atlas"}, {"width", 64},
                {"height", 64}, {"x", left(3) + 125}, {"y", top(4) + 60}, {"color", "#E0A020"}});
  text_cells = board.text_cells;
  const Json layout{{"entities", M(board.entities)}, {"meta", M({{"schema_version", 2}})}};
  return crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", layout}})["update"].get<std::string>());
}

// Dark pixels inside the cell: the text's, as every fill and stroke there is light.
std::size_t ink(const varkel_gpu::RgbaImage& image, const Cell& cell) {
  const auto pixel = [](double world, double centre) { return static_cast<int>(world * kZoom + centre); };
  std::size_t dark = 0;
  for (int y = pixel(top(cell.row), kHeight / 2.0) + 2; y < pixel(top(cell.row + 1), kHeight / 2.0) - 2; ++y) {
    for (int x = pixel(left(cell.column), kWidth / 2.0) + 2; x < pixel(left(cell.column + 1), kWidth / 2.0) - 2; ++x) {
      const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      if (p[0] < 110 && p[1] < 110 && p[2] < 110) ++dark;
    }
  }
  return dark;
}

struct Rendered {
  std::string errors;
  std::optional<varkel_gpu::RgbaImage> image;
};

Rendered render(const fs::path& document, const fs::path& assets) {
  const auto out = temp("fonts_missing.png");
  const auto err = temp("fonts_missing_stderr.txt");
  const std::string command = "VARKEL_LOG=warn VARKEL_LOG_STYLE=never " +
                              varkel_base::testing::build_path("board/varkel-board").string() + " render " +
                              document.string() + " " + out.string() + " --width " + std::to_string(kWidth) +
                              " --height " + std::to_string(kHeight) + " --assets " + assets.string() + " 2>" +
                              err.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(err);
  Rendered rendered{std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), {}};
  if (auto image = varkel_gpu::harness::read_png(out)) rendered.image = std::move(*image);
  fs::remove(out);
  fs::remove(err);
  return rendered;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// One asset root for all renders, copied from the build's; each case hides one file.
class FontFileMissing : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    fs::create_directories(root());
    fs::copy(varkel_base::testing::build_path("asset-root") / "assets", root() / "assets",
             fs::copy_options::recursive);
    crdt::test::OraclePeer oracle("layout.mjs");
    write_file(document(), every_kind(oracle, cells()));
    complete() = render(document(), root());
  }
  static void TearDownTestSuite() {
    fs::remove_all(root());
    fs::remove(document());
  }
  static fs::path root() { return temp("fonts_missing_assets"); }
  static fs::path document() { return temp("fonts_missing.bin"); }
  static std::vector<Cell>& cells() {
    static std::vector<Cell> cells;
    return cells;
  }
  static Rendered& complete() {
    static Rendered rendered;
    return rendered;
  }
};

// With any one font file missing, every text of the board is still drawn (with the nearest
// face that loaded), the render settles within its limit, and the failed face is named once
// at warning level. Without the catalogue no font loads: that too settles and is named once.
TEST_P(FontFileMissing, AllTextIsDrawnAndTheFailureNamedOnce) {
  const std::string file = GetParam();
  ASSERT_EQ(complete().errors, "");
  ASSERT_TRUE(complete().image);
  const fs::path path = root() / "assets/fonts" / file;
  const fs::path hidden = root() / "hidden";
  fs::rename(path, hidden);
  const Rendered rendered = render(document(), root());
  fs::rename(hidden, path);

  const std::vector<std::string> lines = lines_of(rendered.errors);
  ASSERT_EQ(lines.size(), 1u) << rendered.errors;
  EXPECT_NE(lines[0].find(" warning "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("404"), std::string::npos) << lines[0];
  ASSERT_TRUE(rendered.image);
  if (file == std::string("fonts.json")) return;  // no catalogue, no font: nothing to draw text with
  for (const Cell& cell : cells()) {
    // Another face may be thinner, narrower or thickened; blank, or drawn at another size,
    // it is not.
    const double ratio = static_cast<double>(ink(*rendered.image, cell)) / static_cast<double>(ink(*complete().image, cell));
    EXPECT_GT(ratio, 0.4) << cell.what;
    EXPECT_LT(ratio, 1.6) << cell.what;
  }
}

// One file of each kind of each face kind: the issue's outline table, a signed-distance
// description and texture, a regular face's (which the other faces fall back on), a second
// font's, and the catalogue. The full table runs with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(Representative, FontFileMissing,
                         ::testing::Values("roboto-italic-vector/glyphs.bin", "roboto-bold-sdf/roboto-bold.js",
                                           "roboto-regular-sdf/roboto-regular.png",
                                           "roboto-regular-vector/atlas_meta.json",
                                           "dejavu-sans-bold-vector/grid.bin", "fonts.json"));

INSTANTIATE_TEST_SUITE_P(
    DISABLED_EveryFile, FontFileMissing,
    ::testing::Values(
        "fonts.json", "roboto-regular-sdf/roboto-regular.js", "roboto-regular-sdf/roboto-regular.png",
        "roboto-regular-vector/atlas_meta.json", "roboto-regular-vector/curves.bin", "roboto-regular-vector/glyphs.bin",
        "roboto-regular-vector/grid.bin", "roboto-regular-vector/grid_info.bin", "roboto-bold-sdf/roboto-bold.js",
        "roboto-bold-sdf/roboto-bold.png", "roboto-bold-vector/atlas_meta.json", "roboto-bold-vector/curves.bin",
        "roboto-bold-vector/glyphs.bin", "roboto-bold-vector/grid.bin", "roboto-bold-vector/grid_info.bin",
        "roboto-italic-sdf/roboto-italic.js", "roboto-italic-sdf/roboto-italic.png",
        "roboto-italic-vector/atlas_meta.json", "roboto-italic-vector/curves.bin", "roboto-italic-vector/glyphs.bin",
        "roboto-italic-vector/grid.bin", "roboto-italic-vector/grid_info.bin",
        "roboto-bold-italic-sdf/roboto-bold-italic.js", "roboto-bold-italic-sdf/roboto-bold-italic.png",
        "roboto-bold-italic-vector/atlas_meta.json", "roboto-bold-italic-vector/curves.bin",
        "roboto-bold-italic-vector/glyphs.bin", "roboto-bold-italic-vector/grid.bin",
        "roboto-bold-italic-vector/grid_info.bin", "dejavu-sans-regular-sdf/dejavu-sans-regular.js",
        "dejavu-sans-regular-sdf/dejavu-sans-regular.png", "dejavu-sans-regular-vector/atlas_meta.json",
        "dejavu-sans-regular-vector/curves.bin", "dejavu-sans-regular-vector/glyphs.bin",
        "dejavu-sans-regular-vector/grid.bin", "dejavu-sans-regular-vector/grid_info.bin",
        "dejavu-sans-bold-sdf/dejavu-sans-bold.js", "dejavu-sans-bold-sdf/dejavu-sans-bold.png",
        "dejavu-sans-bold-vector/atlas_meta.json", "dejavu-sans-bold-vector/curves.bin",
        "dejavu-sans-bold-vector/glyphs.bin", "dejavu-sans-bold-vector/grid.bin",
        "dejavu-sans-bold-vector/grid_info.bin"));

}  // namespace fonts_missing

// Pictures of every in-process format over a shape, placed as records place them: turned,
// mirrored, at their natural size; a GIF at the moment the clock stands at; a truncated file
// left out with its error.
TEST(BoardRender, ImagesOfEveryFormat) {
  crdt::test::OraclePeer oracle("layout.mjs");
  struct Picture {
    const char* file;
    double x, y, width, height;
    Json extra = Json::object();
  };
  const std::vector<Picture> pictures{
      {"alpha.png", -160, -60, 100, 100, {{"zIndex", 5}}},
      {"photo.jpg", -10, -60, 128, 96},
      {"pic.webp", 150, -60, 96, 96},
      {"anim.gif", -170, 90, 80, 80},
      {"round.png", -50, 90, 90, 90, {{"rotation", 0.5}}},
      {"round.png", 80, 90, 90, 90, {{"scale", Json::array({-1.0, 1.0})}}},
      {"natural.png", 180, 90, 0, 0},
      {"truncated.png", 250, 90, 60, 60},
  };
  Json entities = Json::object();
  std::uint64_t n = 100;
  for (const Picture& picture : pictures) {
    Json fields{{"url", std::string("/assets/img/") + picture.file}, {"object_key", ""}, {"filename", ""},
                {"width", picture.width}, {"height", picture.height}, {"x", picture.x}, {"y", picture.y}};
    fields.update(picture.extra);
    entities[std::to_string((1ull << 32) + n++)] = M({{"alive", true}, {"components", M({{"image.source", field_lww(fields)}})}});
  }
  const std::vector<ShapeRecord> under{{{{"shape", "rect"}, {"width", 140}, {"height", 100}}, -160, -60, "#3C8C99", "#262640"}};
  const auto document = temp("images.bin");
  write_file(document, shape_board(oracle, under, entities));
  const auto out = temp("images.png");
  const auto assets = varkel_base::testing::source_path("board/tests/image_assets");
  // 1.7e12 is 200 ms into the GIF's 300 ms loop: its third, blue frame.
  const std::string notes = render_notes(document, out, "--width 480 --height 270 --clock 1700000000000 --assets " +
                                                            assets.string());
  EXPECT_NE(notes.find("Image load failed: /assets/img/truncated.png (Decode error: decode: "), std::string::npos) << notes;
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_images.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Video cards as another client writes them, their posters and the fonts served together: a
// PNG poster, a turned card with a JPEG poster, a card 8 high, and a card whose poster is a
// truncated file, of which only the title and the duration show.
TEST(BoardRender, VideoCards) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const auto root = temp("video_assets");
  std::filesystem::create_directories(root);
  std::filesystem::copy(varkel_base::testing::build_path("asset-root") / "assets", root / "assets", std::filesystem::copy_options::recursive);
  std::filesystem::copy(varkel_base::testing::source_path("board/tests/image_assets/assets/img"), root / "assets" / "img",
           std::filesystem::copy_options::recursive);
  const std::vector<Json> cards{
      {{"poster_url", "/assets/img/natural.png"}, {"filename", "natural.mp4"}, {"duration", 75.9}, {"x", -170}, {"y", -80}},
      {{"poster_url", "/assets/img/photo.jpg"}, {"duration", 3725}, {"x", 170}, {"y", -80}, {"rotation", 0.3}},
      {{"poster_url", "/assets/img/natural.png"}, {"height", 8}, {"x", -170}, {"y", 90}},
      {{"poster_url", "/assets/img/truncated.png"}, {"filename", "broken.mp4"}, {"duration", 12}, {"x", 170}, {"y", 110}},
  };
  Json entities = Json::object();
  std::uint64_t n = 100;
  for (const Json& card : cards) {
    Json fields{{"url", "/assets/v/clip.mp4?sig=1"}, {"object_key", ""}, {"poster_object_key", ""}, {"filename", ""},
                {"duration", 0}, {"width", 240}, {"height", 135}};
    fields.update(card);
    entities[std::to_string((1ull << 32) + n++)] = M({{"alive", true}, {"components", M({{"video.source", field_lww(fields)}})}});
  }
  const auto document = temp("videos.bin");
  write_file(document, shape_board(oracle, {}, entities));
  const auto out = temp("videos.png");
  const std::string notes = render_notes(document, out, "--width 480 --height 270 --assets " + root.string());
  EXPECT_NE(notes.find("Video poster load failed: /assets/img/truncated.png (Decode error: decode: "), std::string::npos)
      << notes;
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_videos.png"));
  std::filesystem::remove_all(root);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}
// Audio cards as another client writes them: a one-line and a two-line title, and a turned
// card, each sized by its title when drawn.
TEST(BoardRender, AudioCards) {
  crdt::test::OraclePeer oracle("layout.mjs");
  const std::vector<Json> cards{
      {{"url", "/assets/a/track.mp3?sig=1"}, {"duration", 200}, {"x", -170}, {"y", -70}},
      {{"filename", "A longer title that wraps onto two lines.mp3"}, {"duration", 75}, {"x", 170}, {"y", -70}},
      {{"filename", "turned.wav"}, {"duration", 3}, {"x", 0}, {"y", 90}, {"rotation", -0.2}},
  };
  Json entities = Json::object();
  std::uint64_t n = 100;
  for (const Json& card : cards) {
    Json fields{{"url", "/assets/a/a.mp3"}, {"object_key", ""}, {"filename", ""}, {"width", 300}, {"height", 102}};
    fields.update(card);
    entities[std::to_string((1ull << 32) + n++)] = M({{"alive", true}, {"components", M({{"audio.source", field_lww(fields)}})}});
  }
  const auto document = temp("audio.bin");
  write_file(document, shape_board(oracle, {}, entities));
  const auto out = temp("audio.png");
  (void)render_notes(document, out, "--width 480 --height 270");
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(matches_file_reference(*image, "render_audio.png"));
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Tables as another client writes them: each table an entity of the group it forms with its
// cells, each cell a "shape" rectangle with inline text and its slot. One with texts in three
// alignments, one whose first cell covers two rows and two columns, one of uneven tracks.
TEST(BoardRender, TableRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 100;
  const auto id_of = [](std::uint64_t n) { return (1ull << 32) + n; };
  const auto add = [&](std::uint64_t n, const Json& records) {
    Json components = Json::object();
    for (const auto& [type, fields] : records.items()) components[type] = field_lww(fields);
    entities[std::to_string(id_of(n))] = M({{"alive", true}, {"components", M(std::move(components))}});
  };
  struct Cell {
    int row, col, rows = 1, cols = 1;
    const char* text = "";
    const char* alignment = "center";
    const char* vertical = "middle";
  };
  const auto table = [&](float left, float top, const std::vector<float>& widths, const std::vector<float>& heights,
                         const std::vector<Cell>& cells) {
    const std::uint64_t self = next++;
    Json members = Json::array();
    const auto edge = [](const std::vector<float>& sizes, int i) {
      float sum = 0.75f;
      for (int k = 0; k < i; ++k) sum += sizes[k];
      return sum;
    };
    for (const Cell& cell : cells) {
      const std::uint64_t n = next++;
      members.push_back(id_of(n));
      const float w = edge(widths, cell.col + cell.cols) - edge(widths, cell.col) + 1.5f;
      const float h = edge(heights, cell.row + cell.rows) - edge(heights, cell.row) + 1.5f;
      const float x = left + edge(widths, cell.col) - 0.75f + w / 2.0f;
      const float y = top + edge(heights, cell.row) - 0.75f + h / 2.0f;
      Json slot{{"row", cell.row}, {"col", cell.col}};
      if (cell.rows > 1) slot["rowSpan"] = cell.rows;
      if (cell.cols > 1) slot["colSpan"] = cell.cols;
      add(n, {{"entity_type", {{"entity_type", "table-cell"}}},
              {"transform", {{"position", Json::array({x, y})}}},
              {"bounds", {{"size", Json::array({w, h})}}},
              {"group.member", {{"group", id_of(self)}}},
              {"table.cell", slot},
              {"shape", {{"shape", "rect"}, {"position", Json::array({x, y})}, {"size", Json::array({w, h})},
                         {"fillColor", "#FFFFFF"}, {"strokeColor", "#9CA3AF"}, {"strokeWidth", 1.5},
                         {"text", cell.text}, {"textLayoutMode", "bounds"}, {"padding", 8}, {"fontSize", 14},
                         {"textColor", "#202020"}, {"alignment", cell.alignment},
                         {"verticalAlign", cell.vertical}, {"zIndex", 1}}}});
    }
    const float width = edge(widths, static_cast<int>(widths.size())) + 0.75f;
    const float height = edge(heights, static_cast<int>(heights.size())) + 0.75f;
    add(self, {{"entity_type", {{"entity_type", "table"}}},
               {"group", Json::object()},
               {"group.members", {{"members", members}}},
               {"table.meta", {{"rows", heights.size()}, {"cols", widths.size()}}},
               {"transform", {{"position", Json::array({left + width / 2.0f, top + height / 2.0f})}}},
               {"bounds", {{"size", Json::array({width, height})}}}});
  };
  const std::vector<float> even{110, 110, 110};
  const std::vector<float> rows{50, 50, 50};
  table(-390, -170, even, rows,
        {{0, 0, 1, 1, "Left", "left", "top"}, {0, 1, 1, 1, "Centre", "center", "top"},
         {0, 2, 1, 1, "Right", "right", "top"}, {1, 0, 1, 1, "Left", "left", "middle"},
         {1, 1, 1, 1, "Centre", "center", "middle"}, {1, 2, 1, 1, "Right", "right", "middle"},
         {2, 0, 1, 1, "Left", "left", "bottom"}, {2, 1, 1, 1, "Centre", "center", "bottom"},
         {2, 2, 1, 1, "Right", "right", "bottom"}});
  table(-20, -170, even, rows,
        {{0, 0, 2, 2, "Two by two"}, {0, 2, 1, 1, "a"}, {1, 2, 1, 1, "b"}, {2, 0, 1, 1, "c"}, {2, 1, 1, 1, "d"},
         {2, 2, 1, 1, "e"}});
  table(-390, 20, {60, 200, 90}, {30, 90, 50},
        {{0, 0, 1, 1, "1"}, {0, 1, 1, 1, "wide"}, {0, 2, 1, 1, "3"}, {1, 0, 1, 1, "tall"},
         {1, 1, 1, 1, "A long text that wraps in its cell", "left", "top"}, {1, 2, 1, 1, "6"},
         {2, 0, 1, 1, "7"}, {2, 1, 1, 1, "8"}, {2, 2, 1, 1, "9"}});
  EXPECT_TRUE(drawn_as(oracle, board, "tables", "--width 760 --height 400", "render_table.png"));
}

// A new table's cell as the table writes it, white at opacity 0, over a coloured shape: the
// cell is clear, and the colour beneath shows through it.
TEST(BoardRender, NewTableCellsLetTheBoardShowThrough) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  const auto id_of = [](std::uint64_t n) { return (1ull << 32) + n; };
  const auto add = [&](std::uint64_t n, const Json& records) {
    Json components = Json::object();
    for (const auto& [type, fields] : records.items()) components[type] = field_lww(fields);
    entities[std::to_string(id_of(n))] = M({{"alive", true}, {"components", M(std::move(components))}});
  };
  add(180, {{"shape", {{"shape", "rect"}, {"position", Json::array({0, 0})}, {"size", Json::array({101.5, 101.5})},
                       {"fillColor", "#3366CC"}, {"zIndex", 0}}}});
  add(182, {{"entity_type", {{"entity_type", "table-cell"}}},
            {"transform", {{"position", Json::array({0, 0})}, {"rotation", 0}, {"scale", Json::array({1, 1})}}},
            {"bounds", {{"size", Json::array({101.5, 101.5})}}},
            {"shape", {{"type", "shape"}, {"shape", "rect"}, {"position", Json::array({0, 0})},
                       {"size", Json::array({101.5, 101.5})}, {"fillColor", "#FFFFFF"}, {"fillOpacity", 0},
                       {"strokeColor", "#9CA3AF"}, {"strokeWidth", 1.5}, {"text", ""}, {"textLayoutMode", "bounds"},
                       {"padding", 12}, {"fontSize", 18}, {"alignment", "center"}, {"verticalAlign", "middle"},
                       {"zIndex", 1}}},
            {"group.member", {{"group", id_of(181)}}},
            {"table.cell", {{"row", 0}, {"col", 0}}}});
  add(181, {{"entity_type", {{"entity_type", "table"}}},
            {"group", Json::object()},
            {"group.members", {{"members", Json::array({id_of(182)})}}},
            {"table.meta", {{"rows", 1}, {"cols", 1}}},
            {"transform", {{"position", Json::array({0, 0})}}},
            {"bounds", {{"size", Json::array({101.5, 101.5})}}}});
  const auto document = temp("table_clear.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", board}})["update"].get<std::string>()));
  const auto out = temp("table_clear.png");
  EXPECT_EQ(render_notes(document, out), "");
  const auto [r, g, b, a] = middle_pixel(out);
  EXPECT_TRUE(near({r, g, b}, {0x33, 0x66, 0xCC})) << r << " " << g << " " << b;
  EXPECT_EQ(a, 255);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// Frames as another client writes them: a custom frame with two shapes on it, an a4 frame in
// landscape with a dashed border and a filled title, and a frame without a fill. Each title
// is the frame's own text box, spawned by the reader.
TEST(BoardRender, FrameRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 100;
  const auto add = [&](const Json& records) {
    Json components = Json::object();
    for (const auto& [type, fields] : records.items()) components[type] = field_lww(fields);
    entities[std::to_string((1ull << 32) + next++)] = M({{"alive", true}, {"components", M(std::move(components))}});
  };
  add({{"frame", {{"x", -250}, {"y", -40}, {"width", 300}, {"height", 220}, {"title", "Ideas"},
                  {"fillColor", "#DDE6F0"}, {"fillOpacity", 80}}}});
  for (const auto& [x, colour] : std::vector<std::pair<int, const char*>>{{-320, "#E06C4C"}, {-200, "#4C9AE0"}}) {
    add({{"shape", {{"shape", "rect"}, {"position", Json::array({x, -20})}, {"size", Json::array({80, 60})},
                    {"fillColor", colour}, {"strokeColor", "#262640"}, {"strokeWidth", 2}, {"zIndex", 1}}}});
  }
  add({{"frame", {{"x", 450}, {"y", 20}, {"title", "Slide"}, {"sizePreset", "a4"}, {"orientation", "landscape"},
                  {"strokeStyle", "dashed"}, {"strokeColor", "#8040C0"}, {"strokeWidth", 4},
                  {"titleFillColor", "#FFE08A"}, {"titleColor", "#202020"}}}});
  add({{"frame", {{"x", -250}, {"y", 170}, {"width", 300}, {"height", 120}, {"title", "Empty"}, {"fillColor", "none"}}}});
  EXPECT_TRUE(drawn_as(oracle, board, "frames", "--width 760 --height 400", "render_frames.png"));
}

// Auto-layout containers as another client writes them: a container in automatic flow holding
// shapes of several kinds and shapes with text, a grid of three columns centred across and
// aligned to the cell ends, and a container nested in the flow. The items' records keep the
// places they were written at; the layout pass arranges them.
TEST(BoardRender, AutoLayoutRecords) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json board = undrawable_board();
  auto& entities = board["entities"]["$map"];
  std::uint64_t next = 100;
  const auto id_of = [](std::uint64_t n) { return (1ull << 32) + n; };
  const auto add = [&](const Json& records) {
    Json components = Json::object();
    for (const auto& [type, fields] : records.items()) components[type] = field_lww(fields);
    entities[std::to_string(id_of(next))] = M({{"alive", true}, {"components", M(std::move(components))}});
    return next++;
  };
  const auto container = [&](double x, double y, double w, double h, Json layout) {
    layout["mode"] = "grid";
    return add({{"entity_type", {{"entity_type", "layout"}}},
                {"disable-shape-text", Json::object()},
                {"layout", layout},
                {"shape", {{"shape", "rect"}, {"position", Json::array({x, y})}, {"size", Json::array({w, h})},
                           {"fillColor", "#E2E8F080"}, {"strokeColor", "#94A3B8"}, {"strokeWidth", 2}}}});
  };
  const auto item = [&](std::uint64_t in, int order, Json shape, std::optional<std::uint64_t> self = std::nullopt) {
    Json link{{"container", id_of(in)}, {"order", order}, {"width", {{"kind", "auto"}}}, {"height", {{"kind", "auto"}}}};
    if (self) {
      entities[std::to_string(id_of(*self))]["$map"]["components"]["$map"]["layout-item"] = field_lww(link);
      return;
    }
    shape["position"] = Json::array({0, 0});
    add({{"layout-item", link}, {"shape", shape}});
  };
  const auto rect = [](const char* kind, double w, double h, const char* fill, const char* text = "") {
    return Json{{"shape", kind}, {"size", Json::array({w, h})}, {"fillColor", fill}, {"strokeColor", "#334155"},
                {"strokeWidth", 2}, {"text", text}, {"fontSize", 16}, {"textColor", "#111111"}};
  };
  const auto flow = container(-250, 0, 420, 360, Json::object());
  item(flow, 0, rect("rect", 120, 80, "#F97316"));
  item(flow, 1, rect("roundedRect", 100, 100, "#FFFFFF", "Notes"));
  item(flow, 2, rect("diamond", 90, 90, "#22C55E"));
  item(flow, 3, rect("rect", 160, 60, "#FDE68A", "A longer label"));
  const auto nested = container(0, 0, 180, 120, {{"paddingAll", 12}, {"gap", 8}});
  item(flow, 4, {}, nested);
  item(nested, 0, rect("ellipse", 60, 60, "#60A5FA"));
  item(nested, 1, rect("rect", 60, 60, "#A78BFA"));
  const auto grid = container(250, 0, 420, 360,
                              {{"gridColumns", 3}, {"justify", "center"}, {"align", "end"}, {"paddingAll", 16}});
  for (int i = 0; i < 7; ++i) {
    item(grid, i, rect(i % 2 == 0 ? "rect" : "hexagon", 60 + 10 * i, 40 + 8 * i, i % 2 == 0 ? "#F472B6" : "#2DD4BF"));
  }
  EXPECT_TRUE(drawn_as(oracle, board, "layouts", "--width 760 --height 400", "render_auto_layout.png"));
}

// Links on shapes as another client writes them, badges drawn over the board: a link into the
// service (arrow), one to the web (diagonal arrow), one with its favicon from the asset root, a
// turned element whose badge stays upright at its turned corner, and one too small for a
// badge; framed at zoom 1, then in half the size at zoom 0.5.
TEST(BoardRender, LinkBadges) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json entities = Json::object();
  std::uint64_t n = 1;
  const auto linked = [&](double x, double y, double side, double rotation, Json link) {
    const Json geometry{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", side * 1.6}, {"height", side}};
    link["type"] = "link";
    const Json components{
        {"transform", field_lww({{"position", Json::array({x, y})}, {"rotation", rotation}})},
        {"shape-element.geometry", M({{"alive", true}, {"mode", "opaque"}, {"value", geometry}})},
        {"shape-element.fill", field_lww({{"color", "#B8C7E0"}})},
        {"link", field_lww(std::move(link))}};
    entities[std::to_string((1ull << 32) + n++)] = M({{"alive", true}, {"components", M(components)}});
  };
  linked(-260, -70, 100, 0, {{"url", "/board/other?entity_id=4294967297"}});
  linked(-60, -70, 100, 0, {{"url", "https://web.example/page"}});
  linked(140, -70, 100, 0, {{"url", "https://web.example/"}, {"faviconUrl", "/assets/img/round.png"}});
  linked(-160, 90, 100, 0.5, {{"url", "https://web.example/turned"}});
  linked(60, 90, 20, 0, {{"url", "https://web.example/small"}});
  const Json layout{{"entities", M(entities)}, {"meta", M({{"schema_version", 1}})}};
  const auto document = temp("links.bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", layout}})["update"].get<std::string>()));
  const auto assets = temp("link_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  std::filesystem::copy(varkel_base::testing::source_path("board/tests/image_assets/assets/img"),
                        assets / "assets" / "img", std::filesystem::copy_options::recursive);
  const std::string config =
      R"( --plugin-config link '{"currentOrigin":"https://app.example","currentBoardId":"b1"}' --assets )" +
      assets.string();
  for (const auto& [size, reference] : {std::pair{"--width 640 --height 360", "link_badges.png"},
                                        std::pair{"--width 320 --height 180", "link_badges_half.png"}}) {
    const auto out = temp(reference);
    EXPECT_EQ(render_notes(document, out, size + config), "");
    const auto image = varkel_gpu::harness::read_png(out);
    ASSERT_TRUE(image) << image.error();
    EXPECT_TRUE(matches_file_reference(*image, reference));
    std::filesystem::remove(out);
  }
  std::filesystem::remove_all(assets);
  std::filesystem::remove(document);
}

// A picture of one colour, as a PNG file.
void write_plain_png(const std::filesystem::path& path, std::array<std::uint8_t, 3> rgb, std::uint32_t side) {
  varkel_gpu::RgbaImage image{side, side, {}};
  for (std::uint32_t i = 0; i < side * side; ++i) image.rgba.insert(image.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
  const auto png = varkel_gpu::encode_png(image);
  ASSERT_TRUE(png);
  write_file(path, *png);
}

// How many pixels of the image's columns [x0, x1) are within `tolerance` steps of the colour.
std::size_t pixels_near(const varkel_gpu::RgbaImage& image, std::array<int, 3> rgb, int tolerance, std::uint32_t x0,
                        std::uint32_t x1) {
  std::size_t count = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = x0; x < std::min(x1, image.width); ++x) {
      const auto* p = image.pixel(x, y);
      if (std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
          std::abs(p[2] - rgb[2]) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

// The entities as Yjs writes them, drawn by the command with the build's asset root and the
// pictures of `pictures` (file name to colour) beside it; the run has nothing to say.
std::optional<varkel_gpu::RgbaImage> drawn_with_pictures(const Json& entities, const std::string& name,
                                                         const std::vector<std::pair<std::string, std::array<std::uint8_t, 3>>>& pictures,
                                                         const std::string& options = "") {
  crdt::test::OraclePeer oracle("layout.mjs");
  const Json layout{{"entities", M(entities)}, {"meta", M({{"schema_version", 1}})}};
  const auto document = temp(name + ".bin");
  write_file(document, crdt::test::from_hex(oracle.call({{"cmd", "write"}, {"layout", layout}})["update"].get<std::string>()));
  const auto assets = temp(name + "_assets");
  std::filesystem::copy(varkel_base::testing::build_path("asset-root"), assets, std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(assets / "assets" / "img");
  for (const auto& [file, rgb] : pictures) write_plain_png(assets / "assets" / "img" / file, rgb, 16);
  const auto out = temp(name + ".png");
  EXPECT_EQ(render_notes(document, out, "--width 640 --height 360" + options + " --assets " + assets.string()), "");
  auto image = varkel_gpu::harness::read_png(out);
  std::filesystem::remove_all(assets);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
  if (!image) {
    ADD_FAILURE() << image.error();
    return std::nullopt;
  }
  return std::move(*image);
}

// A favicon shows the colours of its file, as pictures do: #8C4100 is drawn #8C4100.
TEST(BoardRender, FaviconsKeepTheColoursOfTheirFiles) {
  const Json geometry{{"type", "shape-element.geometry"}, {"shape", "rect"}, {"width", 160}, {"height", 100}};
  const Json components{{"transform", field_lww({{"position", Json::array({0, 0})}})},
                        {"shape-element.geometry", M({{"alive", true}, {"mode", "opaque"}, {"value", geometry}})},
                        {"shape-element.fill", field_lww({{"color", "#B8C7E0"}})},
                        {"link", field_lww({{"type", "link"}, {"url", "https://web.example/"},
                                            {"faviconUrl", "/assets/img/brown.png"}})}};
  const Json entities{{std::to_string((1ull << 32) + 1), M({{"alive", true}, {"components", M(components)}})}};
  const auto image = drawn_with_pictures(entities, "favicon_colour", {{"brown.png", {0x8C, 0x41, 0x00}}});
  ASSERT_TRUE(image);
  // The 14-pixel quad in the badge: most of it is the file's own colour.
  EXPECT_GE(pixels_near(*image, {0x8C, 0x41, 0x00}, 2, 0, image->width), 100u);
}

// A picture known only by its object key is drawn from the URL another record pairs with the
// key, as a board load resolves it: both halves of the image show the picture.
TEST(BoardRender, ImagesByObjectKeyAreDrawn) {
  Json entities = Json::object();
  const auto picture = [&](std::uint64_t n, double x, const char* url) {
    const Json fields{{"url", url}, {"object_key", "uploads/green"}, {"filename", ""}, {"width", 120},
                      {"height", 120}, {"x", x}, {"y", 0}};
    entities[std::to_string((1ull << 32) + n)] = M({{"alive", true}, {"components", M({{"image.source", field_lww(fields)}})}});
  };
  picture(1, -200, "");
  picture(2, 200, "/assets/img/green.png");
  const auto image = drawn_with_pictures(entities, "keyed_image", {{"green.png", {0x2E, 0x8B, 0x57}}});
  ASSERT_TRUE(image);
  const std::uint32_t half = image->width / 2;
  const std::size_t keyed = pixels_near(*image, {0x2E, 0x8B, 0x57}, 2, 0, half);
  EXPECT_GE(keyed, 2000u);
  EXPECT_EQ(keyed, pixels_near(*image, {0x2E, 0x8B, 0x57}, 2, half, image->width));
}

// Pictures as careless or hostile users put them on a board, beside a teal square: the
// files are made here, the command draws the board and says what a budget left out.
struct HostilePicture {
  std::string file;
  double x, y, side;
};

struct HostileDrawing {
  std::string notes;
  std::optional<varkel_gpu::RgbaImage> image;
};

HostileDrawing drawn_beside_a_square(const std::string& name, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files,
                                     const std::vector<HostilePicture>& pictures) {
  crdt::test::OraclePeer oracle("layout.mjs");
  Json entities = Json::object();
  std::uint64_t n = 100;
  for (const HostilePicture& picture : pictures) {
    const Json fields{{"url", "/assets/img/" + picture.file}, {"object_key", ""}, {"filename", ""},
                      {"width", picture.side}, {"height", picture.side}, {"x", picture.x}, {"y", picture.y}};
    entities[std::to_string((1ull << 32) + n++)] = M({{"alive", true}, {"components", M({{"image.source", field_lww(fields)}})}});
  }
  const std::vector<ShapeRecord> square{{{{"shape", "rect"}, {"width", 200}, {"height", 200}}, -400, 0, "#3C8C99", nullptr}};
  const auto document = temp(name + ".bin");
  write_file(document, shape_board(oracle, square, entities));
  const auto assets = temp(name + "_assets");
  std::filesystem::create_directories(assets / "assets" / "img");
  for (const auto& [file, bytes] : files) write_file(assets / "assets" / "img" / file, bytes);
  const auto out = temp(name + ".png");
  HostileDrawing drawn;
  drawn.notes = render_notes(document, out, "--width 1280 --height 720 --assets " + assets.string());
  if (auto image = varkel_gpu::harness::read_png(out)) {
    drawn.image = std::move(*image);
  } else {
    ADD_FAILURE() << image.error();
  }
  std::filesystem::remove_all(assets);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
  return drawn;
}

// Twelve small files of 1000 × 1000 pictures in 64 frames, drawn at 300 × 300: their frames
// are kept at that size, and the one that would pass the board's budget for animations
// shows its first frame, counted as left out.
TEST(BoardRender, AnimatedPicturesKeepTheirFramesWithinTheBoardsBudget) {
  std::vector<HostilePicture> pictures;
  for (int i = 0; i < 12; ++i) pictures.push_back({"frames.gif", -150.0 + 320.0 * (i % 4), 320.0 * (i / 4), 300});
  // One file under twelve names: each is a picture of its own.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  const auto gif = varkel_utils::testing::gif_of_pixels(1000, 1000, 64, 5);
  for (int i = 0; i < 12; ++i) {
    pictures[static_cast<std::size_t>(i)].file = "frames" + std::to_string(i) + ".gif";
    files.emplace_back(pictures[static_cast<std::size_t>(i)].file, gif);
  }
  const auto drawn = drawn_beside_a_square("hostile_gifs", files, pictures);
  EXPECT_TRUE(drawn.notes.starts_with("varkel-board: left out 1 entity: 1 with animation over the board's budget, "
                                      "shown at its first frame (entity "))
      << drawn.notes;
  ASSERT_TRUE(drawn.image);
  EXPECT_GE(pixels_near(*drawn.image, {0x3C, 0x8C, 0x99}, 2, 0, drawn.image->width), 10'000u);
}

// A file of a few hundred kilobytes holding an 11500 × 11500 picture, drawn 400 wide: it is
// decoded near that size, and shows beside the square.
TEST(BoardRender, HugePictureIsDecodedAtTheSizeItIsDrawnAt) {
  const auto drawn = drawn_beside_a_square("hostile_png", {{"huge.png", varkel_utils::testing::flat_png(11500, 11500, {200, 60, 20, 255})}},
                                           {{"huge.png", 0, 0, 400}});
  EXPECT_EQ(drawn.notes, "");
  ASSERT_TRUE(drawn.image);
  EXPECT_GE(pixels_near(*drawn.image, {0x3C, 0x8C, 0x99}, 2, 0, drawn.image->width), 10'000u);
  EXPECT_GE(pixels_near(*drawn.image, {200, 60, 20}, 2, 0, drawn.image->width), 40'000u);
}

// A Lottie file at the reader's limit of a million keyframes (28 MB of them) beside the square:
// the reader refuses it once the values it would keep pass its own limit, so that reading it
// holds a bounded tree, and the board draws without it.
TEST(BoardRender, AnimationPastTheReadersLimitsIsLeftOut) {
  crdt::test::OraclePeer oracle("layout.mjs");
  std::string keyframes;
  keyframes.reserve(30'000'000);
  for (int i = 0; i < 1'000'000; ++i) keyframes += R"({"t":)" + std::to_string(i) + R"(,"s":[50],"e":[60]},)";
  keyframes.pop_back();
  const std::string file = R"({"v":"5.7.0","fr":30,"ip":0,"op":60,"w":100,"h":100,"layers":[{"ty":4,"ip":0,"op":60,)"
                           R"("ks":{"o":{"a":1,"k":[)" + keyframes + R"(]}},"shapes":[]}]})";
  const Json fields{{"type", "animation"}, {"filePath", "keyframes.json"}, {"x", 0}, {"y", 0}, {"size", 200}};
  const Json entities{{std::to_string((1ull << 32) + 100),
                       M({{"alive", true}, {"components", M({{"animation", field_lww(fields)}})}})}};
  const std::vector<ShapeRecord> square{{{{"shape", "rect"}, {"width", 200}, {"height", 200}}, -400, 0, "#3C8C99", nullptr}};
  const auto document = temp("hostile_lottie.bin");
  write_file(document, shape_board(oracle, square, entities));
  const auto assets = temp("hostile_lottie_assets");
  std::filesystem::create_directories(assets / "assets" / "lottie");
  std::ofstream(assets / "assets" / "lottie" / "keyframes.json") << file;
  const auto out = temp("hostile_lottie.png");
  EXPECT_EQ(render_notes(document, out, "--width 640 --height 360 --assets " + assets.string()),
            "varkel-board: left out 1 entity: 1 with animation over the reader's limits (entity 4294967396)\n");
  const auto image = varkel_gpu::harness::read_png(out);
  ASSERT_TRUE(image) << image.error();
  EXPECT_GE(pixels_near(*image, {0x3C, 0x8C, 0x99}, 2, 0, image->width), 10'000u);
  std::filesystem::remove_all(assets);
  std::filesystem::remove(document);
  std::filesystem::remove(out);
}

// A reaction written with the emoji's variation selector shows the emoji the atlas holds
// without it, beside its count.
TEST(BoardRender, ReactionEmojiWithVariationSelectors) {
  Json entities = Json::object();
  const Json reactions = Json::array({{{"emoji", "\u2764\uFE0F"}, {"userId", "u1"}, {"displayName", ""}},
                                      {{"emoji", "\u2764\uFE0F"}, {"userId", "u2"}, {"displayName", ""}}});
  const Json fields = M({{"type", "sticker"}, {"x", 0}, {"y", 0}, {"width", 240}, {"height", 240},
                         {"text", "Note"}, {"reactions", reactions}});
  entities[std::to_string((1ull << 32) + 1)] =
      M({{"alive", true}, {"components", M({{"sticker", M({{"alive", true}, {"mode", "field_lww"}, {"fields", fields}})}})}});
  const auto image = drawn_with_pictures(entities, "reaction_selector", {});
  ASSERT_TRUE(image);
  // The atlas's heart is (220, 20, 40).
  EXPECT_GE(pixels_near(*image, {220, 20, 40}, 12, 0, image->width), 20u);
}

}  // namespace
