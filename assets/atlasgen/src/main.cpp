// varkel-atlasgen OUT: the service's asset files made from Debian's fonts, in the service's
// URL layout under OUT/assets: the font catalogue, each face's signed-distance and vector
// atlases, and the icon and emoji atlases; beside them, under OUT/reference, FreeType's own
// coverage of a few characters for the tests. The same fonts give the same bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "charset.hpp"
#include "icons.hpp"
#include "output.hpp"
#include "reference.hpp"
#include "sdf.hpp"
#include "vector.hpp"

namespace {

namespace fs = std::filesystem;
using namespace atlasgen;

const fs::path kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";
const fs::path kAwesome = "/usr/share/fonts-font-awesome";
const fs::path kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// `fallback`: the face of the same weight that lends the board's symbols the face lacks.
struct Face {
  const char* folder;
  fs::path file;
  fs::path fallback;
};

const Face kFaces[] = {
    {"roboto-regular", kRoboto / "Roboto-Regular.ttf", kDejaVu / "DejaVuSans.ttf"},
    {"roboto-bold", kRoboto / "Roboto-Bold.ttf", kDejaVu / "DejaVuSans-Bold.ttf"},
    {"roboto-italic", kRoboto / "Roboto-Italic.ttf", kDejaVu / "DejaVuSans.ttf"},
    {"roboto-bold-italic", kRoboto / "Roboto-BoldItalic.ttf", kDejaVu / "DejaVuSans-Bold.ttf"},
    {"dejavu-sans-regular", kDejaVu / "DejaVuSans.ttf", kDejaVu / "DejaVuSans.ttf"},
    {"dejavu-sans-bold", kDejaVu / "DejaVuSans-Bold.ttf", kDejaVu / "DejaVuSans-Bold.ttf"},
};

// The DejaVu font declares no italic faces: readers fall back to the regular one.
constexpr const char* kCatalogue = R"({
  "fonts": [
    {"id": "roboto", "name": "Roboto", "sdf": true, "vector": true,
     "variants": {"regular": "roboto-regular", "bold": "roboto-bold", "italic": "roboto-italic",
                  "boldItalic": "roboto-bold-italic"}},
    {"id": "dejavu-sans", "name": "DejaVu Sans", "sdf": true, "vector": true,
     "variants": {"regular": "dejavu-sans-regular", "bold": "dejavu-sans-bold"}}
  ],
  "defaultFont": "roboto"
}
)";

// One library per thread: FreeType's objects are not shared between threads.
struct Library {
  FT_Library handle = nullptr;
  Library() {
    if (FT_Init_FreeType(&handle) != 0) die("FreeType does not start");
  }
  ~Library() { FT_Done_FreeType(handle); }
  FT_Face open(const fs::path& file) const {
    FT_Face face = nullptr;
    if (FT_New_Face(handle, file.c_str(), 0, &face) != 0) die("cannot open " + file.string());
    return face;
  }
};

void make_face(const Face& face, const fs::path& fonts) {
  const Library library;
  FT_Face ft = library.open(face.file);
  FT_Face lender = library.open(face.fallback);
  // The board's symbols come last, so that every other glyph keeps its place in the atlases.
  auto chars = text_charset();
  for (const char32_t c : board_symbols()) chars.push_back(c);
  const Faces faces{ft, lender};
  write_vector_atlas(faces, chars, fonts / (std::string(face.folder) + "-vector"));
  write_sdf_atlas(library.handle, faces, chars, fonts / (std::string(face.folder) + "-sdf"), face.folder);
  if (face.folder == std::string_view("roboto-regular")) {
    write_coverage_reference(ft, U"Ag@\u0416", 64, fonts.parent_path().parent_path() / "reference/coverage-64/roboto-regular");
  }
  FT_Done_Face(lender);
  FT_Done_Face(ft);
}

void make_icons(const fs::path& assets) {
  const Library library;
  FT_Face awesome = library.open(kAwesome / "fonts/fontawesome-webfont.ttf");
  write_icon_set(awesome, kAwesome / "css/font-awesome.css", assets / "svg/icons.atlas");
  FT_Face symbola = library.open(kSymbola);
  write_emoji(symbola, assets / "emoji/smiles/emoji.atlas", assets / "emoji/system_emoji.atlas");
  FT_Done_Face(awesome);
  FT_Done_Face(symbola);
}

// Small atlases of a few glyphs, written as the fuzz targets of the readers take them: the
// description text, the vector files framed (four u32 lengths of the metadata, curves, glyphs
// and grid records, then the five files one after the other), and an icon atlas of the made
// glyphs.
void make_seeds(const fs::path& out) {
  const Library library;
  FT_Face ft = library.open(kFaces[0].file);
  const std::vector<char32_t> chars{U'A', U'g', U'"', 0x416};
  const fs::path work = out / "work";
  write_sdf_atlas(library.handle, ft, chars, work, "seed");
  fs::copy_file(work / "seed.js", out / "sdf_description.js", fs::copy_options::overwrite_existing);
  write_vector_atlas(ft, {U'A', 0x416}, work, 64);
  LeWriter framed;
  std::vector<std::vector<std::uint8_t>> files;
  for (const char* name : {"atlas_meta.json", "curves.bin", "glyphs.bin", "grid_info.bin", "grid.bin"}) {
    std::ifstream in(work / name, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (std::size_t i = 0; i < 4; ++i) framed.u32(static_cast<std::uint32_t>(files[i].size()));
  for (const auto& file : files) framed.bytes.insert(framed.bytes.end(), file.begin(), file.end());
  write_file(out / "vector_atlas.bin", framed.bytes);
  write_made_icons(out / "icons.atlas");
  FT_Done_Face(ft);
  fs::remove_all(work);
}

// The regular face's atlases and the icon atlas, and the same with twice the glyphs, for the
// benchmark of the readers: OUT/single and OUT/double.
void make_bench(const fs::path& out) {
  const Library library;
  FT_Face ft = library.open(kFaces[0].file);
  std::vector<char32_t> single;
  for (char32_t c : text_charset()) {
    if (FT_Get_Char_Index(ft, c) != 0) single.push_back(c);
  }
  std::vector<char32_t> twice = single;
  for (char32_t c : extra_charset()) {
    if (twice.size() < 2 * single.size() && FT_Get_Char_Index(ft, c) != 0) twice.push_back(c);
  }
  if (twice.size() != 2 * single.size()) die("too few further letters for the benchmark");
  FT_Face awesome = library.open(kAwesome / "fonts/fontawesome-webfont.ttf");
  for (const auto& [name, chars, copies] : {std::tuple{"single", &single, 1}, std::tuple{"double", &twice, 2}}) {
    write_sdf_atlas(library.handle, ft, *chars, out / name, "roboto-regular");
    write_vector_atlas(ft, *chars, out / name / "vector");
    write_icons(awesome, kAwesome / "css/font-awesome.css", out / name / "icons.atlas", copies);
  }
  FT_Done_Face(awesome);
  FT_Done_Face(ft);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && argv[1] == std::string_view("--seeds")) {
    make_seeds(argv[2]);
    return 0;
  }
  if (argc == 3 && argv[1] == std::string_view("--bench")) {
    make_bench(argv[2]);
    return 0;
  }
  constexpr const char* kUsage = "usage: varkel-atlasgen [--seeds | --bench] OUT\n";
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A flag is never taken for the folder to write into.
  if (argc != 2 || first.starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const fs::path assets = fs::path(argv[1]) / "assets";
  write_text(assets / "fonts/fonts.json", kCatalogue);
  // The faces are independent: two at a time, as a small build machine has two cores.
  std::vector<std::jthread> workers;
  workers.emplace_back([&] {
    make_icons(assets);
    for (std::size_t i = 0; i < std::size(kFaces); i += 2) make_face(kFaces[i], assets / "fonts");
  });
  for (std::size_t i = 1; i < std::size(kFaces); i += 2) make_face(kFaces[i], assets / "fonts");
  return 0;
}
