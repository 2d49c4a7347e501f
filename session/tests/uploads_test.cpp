/*
 * Exercises media uploads from their small helpers up to whole transfers. The first tests need no
 * network: they check content types, error wording, progress and the records that place an
 * uploaded file. The later ones run uploads that share two objects: UploadState, with the running
 * count, the percentage and the error banner, and CompletionQueue, which receives the records of
 * finished uploads. An upload started from a board runs on that board's runtime, so the tests join
 * the runtime before they read either of them.
 */
#include <varkel_session/uploads.hpp>

#include <fstream>

#include <gtest/gtest.h>

#include <varkel_board/bundle_registry.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_client/testing/service.hpp>

namespace varkel_session::uploads {
namespace {

// The kinds' uploads as a board's registry answers them.
const varkel_core::upload_handling::UploadHandlings& kinds() {
  // Built at the first call and kept until the program ends, because the function hands out a
  // reference that the tests hold after it returns.
  static const auto bundles = varkel_board::bundle_registry::build_bundle_registry();
  return bundles.registrar.plugins.uploads();
}
// For kinds that have an upload: upload_kind answers null for others, such as the sticker, and
// this dereferences it unchecked.
const UploadKind& kind_of(std::string_view name) { return *kinds().upload_kind(name); }

TEST(Uploads, ContentTypesByExtension) {
  // The extension counts whatever its case, and a name without one falls back to the kind's own
  // default, as the image "c" becomes image/png.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"image", "a.GIF", "image/gif"},   {"image", "b.JPG", "image/jpeg"}, {"image", "c", "image/png"},
      {"audio", "s.wav", "audio/wav"},   {"audio", "s.ogg", "audio/ogg"},  {"audio", "s.m4a", "audio/mp4"},
      {"audio", "s.mp3", "audio/mpeg"},  {"video", "m.webm", "video/webm"}, {"video", "m.MOV", "video/quicktime"},
      {"video", "v.mp4", "video/mp4"},   {"pdf", "d.pdf", "application/pdf"}, {"file", "x.bin", "application/octet-stream"},
  };
  for (const auto& [kind, file, type] : cases) EXPECT_EQ(content_type(kind_of(kind), file), type) << kind << " " << file;
  // A flip card's picture is declared a PNG even when it is a GIF, while the image kind above
  // keeps image/gif.
  EXPECT_EQ(content_type(kind_of(kFlipCard), "x.gif"), "image/png");
  EXPECT_EQ(content_type(kind_of(kFlipCard), "x.jpeg"), "image/jpeg");
  EXPECT_EQ(kinds().upload_kind("sticker"), nullptr);
  EXPECT_EQ(kinds().upload_kind("file")->segment, "files");
}

TEST(Uploads, FriendlyErrorsAndTheirPeriod) {
  // The failure is recognised by its text, either the status 413 or the words "Payload Too Large".
  // The kind supplies the noun of the message, and other failures share one general sentence.
  EXPECT_EQ(friendly_upload_error(kind_of("image"), "HTTP 413: too big"), "Изображение слишком большое — превышен лимит размера");
  EXPECT_EQ(friendly_upload_error(kind_of("file"), "Payload Too Large"), "Файл слишком большой — превышен лимит размера");
  EXPECT_EQ(friendly_upload_error(kind_of("video"), "timeout"), "Не удалось загрузить файл");
  UploadState state;
  state.set_error("first", 1000.0);
  EXPECT_EQ(state.error(6999.0), "first");
  // The banner lasts 6000 ms from the last set_error: set at 5000 it still shows at 10999 and is
  // gone at 11000. The first one, set at 1000, would have ended at 7000.
  state.set_error("second", 5000.0);  // replaces it and starts the period again
  EXPECT_EQ(state.error(10999.0), "second");
  EXPECT_EQ(state.error(11000.0), std::nullopt);
  EXPECT_EQ(state.error(0.0), std::nullopt) << "the first read after the period cleared it";
}

TEST(Uploads, ProgressAndTheRunningCount) {
  EXPECT_EQ(progress_pct(0, 0), 0u);
  // A third is rounded down to 33. More bytes than the total stay at 100, and a total of 0 gives 0
  // instead of a division by zero.
  EXPECT_EQ(progress_pct(1, 3), 33u);
  EXPECT_EQ(progress_pct(5, 3), 100u);
  UploadState state;
  {
    // An upload counts as running for as long as its Running object lives, so the count falls on
    // every way out of the scope.
    const UploadState::Running one(state);
    state.report(1, 2);
    const UploadState::Running two(state);
    EXPECT_EQ(state.active(), 2u);
    EXPECT_EQ(state.pct(), 0u) << "a new upload starts at 0";
  }
  EXPECT_EQ(state.active(), 0u);
}

TEST(Uploads, RecordsOfEveryKind) {
  const Json answer{{"object_key", "b/images/k"}, {"presigned_url", "https://h/f?s=1"}};
  EXPECT_EQ(stored_url(answer), "https://h/f?s=1");
  // An empty presigned_url gives no address at all: "url" is read when the presigned one is
  // absent, not when it is empty.
  EXPECT_EQ(stored_url(Json{{"presigned_url", ""}, {"url", "https://h/u"}}), std::nullopt);
  EXPECT_EQ(stored_url(Json{{"url", "https://h/u"}}), "https://h/u");

  // 4000 x 3000 is scaled by 0.2 to a width of 800, which makes the height 600. A picture of 640
  // is below that and keeps its size, and one of unknown size gets 400.
  const Json image = image_record("u", answer, "p.png", PictureSize{4000, 3000});
  EXPECT_EQ(image["width"], 800);
  EXPECT_EQ(image["height"], 600);
  EXPECT_EQ(image["spawn"], true);
  EXPECT_EQ(image_record("u", answer, "p.png", std::nullopt)["width"], 400);
  EXPECT_EQ(image_record("u", answer, "p.png", PictureSize{640, 480})["width"], 640);

  // The poster's size sets the card's shape: 1920 x 1080 divided by 4 is 480 x 270.
  const Json video = video_record("u", answer, "v.mp4", Poster{"pu", "pk", {1920, 1080}}, 2.0);
  EXPECT_EQ(video["width"], 480);
  EXPECT_EQ(video["height"], 270);
  EXPECT_EQ(video["poster_object_key"], "pk");
  // Without a poster the card gets the default width, and the duration is written as 0 although
  // 2.0 was passed in.
  const Json bare = video_record("u", answer, "v.mp4", std::nullopt, 2.0);
  EXPECT_EQ(bare["width"], 320);
  EXPECT_EQ(bare["poster_url"], "");
  EXPECT_EQ(bare["duration"], 0.0);
  const Json file = file_record("u", answer, "a.zip", 12345);
  EXPECT_EQ(file["fileName"], "a.zip");
  EXPECT_EQ(file["sizeBytes"], 12345);
  EXPECT_EQ(audio_record("u", answer, "t.wav", 1.0)["duration"], 1.0);
}

TEST(Uploads, ATooLargeFileStartsNothing) {
  const auto path = std::filesystem::temp_directory_path() / ("varkel-huge-" + std::to_string(::getpid()) + ".mp4");
  { std::ofstream(path, std::ios::binary); }
  std::filesystem::resize_file(path, kMaxUploadBytes + 1);  // sparse: no disk is spent
  // A board whose kinds say how their files are sent.
  auto loaded = board_load::load_board({}, {std::nullopt, "Tester"});
  ASSERT_TRUE(loaded.has_value());
  auto& board = *loaded;
  board.rest = board_load::RestInfo{"http://127.0.0.1:1", "b", std::nullopt};
  board.upload_queue = std::make_shared<CompletionQueue>();
  UploadState state;
  // The size is checked before anything starts, so the call itself returns false, with the banner
  // set and the count still 0.
  EXPECT_FALSE(start_media_upload(board, "video", path, state));
  EXPECT_EQ(state.active(), 0u);
  EXPECT_EQ(state.error(0.0), "Видео слишком большое — превышен лимит размера");
  std::filesystem::remove(path);

  // A service that does not answer: the upload fails, its banner shows, the count falls.
  const auto small = std::filesystem::temp_directory_path() / ("varkel-small-" + std::to_string(::getpid()) + ".bin");
  std::ofstream(small) << "bytes";
  EXPECT_TRUE(start_media_upload(board, "file", small, state));
  // Waits for the upload's task to end. Without it the count, the banner and the queue would be
  // read while the upload is still running.
  board.runtime->join();
  EXPECT_EQ(state.active(), 0u);
  EXPECT_EQ(state.error(0.0), "Не удалось загрузить файл");
  EXPECT_TRUE(board.upload_queue->take_all().empty());
  std::filesystem::remove(small);
}

// A flip card's picture against the service: its record names the cards chosen, the picture's
// own size and the card's mode; what is no picture, or no board, sets its own banner.
TEST(Uploads, FlipCardPictures) {
  varkel_client::testing::Service service;
  auto client = varkel_client::BoardClient::create(service.url());
  ASSERT_TRUE(client && varkel_client::testing::run(
                            varkel_client::auth::login(*client, "anna@example.test", "anna-dev-password")));
  const auto dir = std::filesystem::temp_directory_path() / ("varkel-flip-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto picture = dir / "card.gif";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=red:s=640x480 -frames:v 1 " + picture.string()).c_str()), 0);
  // A clock that stands at 0, so a banner set by a run is still within its period when the test
  // reads it at 0.0.
  const varkel_base::clock::ManualClock clock(0.0);
  UploadState state;
  CompletionQueue queue;
  const board_load::RestInfo rest{service.url(), "b-roadmap", client->token()};
  // The update the cards' kind makes of the picture, as a board's registry answers.
  const auto update = kinds().picture_update(kFlipCard);
  ASSERT_NE(update, nullptr);
  const UploadKind& upload = kind_of(kFlipCard);
  run_flip_card_upload({{7, 9}, "cover", picture, rest, update, upload}, state, queue, clock);
  auto done = queue.take_all();
  ASSERT_EQ(done.size(), 1u);
  const auto& card = std::get<FlipCardImage>(done.front());
  EXPECT_EQ(card.kind, "flip-card");
  EXPECT_EQ(card.ids, (std::vector<std::uint64_t>{7, 9}));
  const Json& image = card.record.at("image");
  EXPECT_EQ(image.at("width"), 640);
  EXPECT_EQ(image.at("height"), 480);
  EXPECT_EQ(image.at("mode"), "cover");
  EXPECT_EQ(image.at("filename"), "card.gif");
  EXPECT_FALSE(image.at("url").get<std::string>().empty());
  EXPECT_FALSE(image.at("objectKey").get<std::string>().empty());
  // Declared a PNG whatever its extension, as every client shows a card's picture.
  EXPECT_NE(service.requests("/boards/b-roadmap/images").back().dump().find("image/png"), std::string::npos);
  EXPECT_EQ(state.error(0.0), std::nullopt);

  const auto text = dir / "not-a-picture.png";
  std::ofstream(text) << "plain words";
  // The file exists but does not decode, and the next run's file cannot be read at all. The
  // different banners show that the two cases are told apart.
  run_flip_card_upload({{7}, "split", text, rest, update, upload}, state, queue, clock);
  EXPECT_EQ(state.error(0.0), "Не удалось распознать изображение");
  run_flip_card_upload({{7}, "split", dir / "missing.png", rest, update, upload}, state, queue, clock);
  EXPECT_EQ(state.error(0.0), "Не удалось прочитать изображение");
  EXPECT_TRUE(queue.take_all().empty());

  // Started from a board, the picture becomes what the board's own flip card kind makes of it.
  auto board = board_load::load_board({}, {std::nullopt, "Tester"});
  ASSERT_TRUE(board.has_value());
  board->rest = rest;
  board->upload_queue = std::make_shared<CompletionQueue>();
  ASSERT_TRUE(start_flip_card_image_upload(*board, {{7}, "cover", picture, {}}, state));
  // A PDF becomes its first page, as the board's PDF kind places it.
  const auto pdf = dir / "two.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n/Type /Page\n/Type /Page\n";
  ASSERT_TRUE(start_media_upload(*board, "pdf", pdf, state));
  board->runtime->join();
  auto started = board->upload_queue->take_all();
  ASSERT_EQ(started.size(), 2u);
  // The two ran side by side on the board's runtime: either may have ended first.
  if (!std::holds_alternative<FlipCardImage>(started[0])) std::swap(started[0], started[1]);
  const auto& shown = std::get<FlipCardImage>(started[0]);
  EXPECT_EQ(shown.kind, "flip-card");
  EXPECT_EQ(shown.record.at("image").at("mode"), "cover");
  EXPECT_EQ(shown.record.at("image").at("width"), 640);
  const auto& page = std::get<Spawn>(started[1]);
  EXPECT_EQ(page.kind, "pdf");
  EXPECT_EQ(page.record.at("pageCount"), 2);
  EXPECT_EQ(page.record.at("pageIndex"), 0);

  // With no rest there is nowhere to send the picture: the start is refused, and nothing is left
  // counted as running.
  board_load::BoardHost local;  // read from a file: no service to send to
  EXPECT_FALSE(start_flip_card_image_upload(local, {{7}, "split", picture, {}}, state));
  EXPECT_EQ(state.active(), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace varkel_session::uploads
