// Pasted addresses and iframe codes made into embed descriptions.
#include <varkel_utils/web/embed_input.hpp>

#include <gtest/gtest.h>

namespace varkel_utils::web::embed_input {
namespace {

// Only the favicon service is replaced; screenshot_base keeps its default, which the expected
// preview addresses below rely on.
EmbedSettings settings() {
  EmbedSettings s;
  s.favicon_base = "https://svc/favicon?url=";
  return s;
}

TEST(EmbedInput, AddressesAndCodesBecomeTheirCards) {
  struct Case {
    std::string input;
    // Rows fill this by position, so reordering the fields of EmbedMetadata would shift the
    // expected values.
    EmbedMetadata expected;
  };
  const std::string fav = "https://svc/favicon?url=";
  // For a YouTube video the page, player and picture addresses are rebuilt from the id alone:
  // watch?v=dQw4&t=42s keeps dQw4 and loses t=42s, while the favicon address encodes the pasted
  // text whole. Vimeo takes its id from the last path segment, 123456. In the iframe row srcdoc
  // and data-src are passed over, and &amp; is decoded to & before the address is encoded, so it
  // shows up as %26. The last row loses its user and password in every field.
  const Case cases[] = {
      {"https://www.youtube.com/watch?v=dQw4&t=42s",
       {"https://www.youtube.com/watch?v=dQw4", "https://www.youtube.com/embed/dQw4?autoplay=1&playsinline=1",
        "https://i.ytimg.com/vi/dQw4/hqdefault.jpg", "", fav + "https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3DdQw4%26t%3D42s", "YouTube",
        "YouTube", "video"}},
      {"https://youtu.be/abc/?si=x",
       {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/embed/abc?autoplay=1&playsinline=1",
        "https://i.ytimg.com/vi/abc/hqdefault.jpg", "", fav + "https%3A%2F%2Fyoutu.be%2Fabc%2F%3Fsi%3Dx", "YouTube", "YouTube",
        "video"}},
      {"https://m.youtube.com/shorts/s1",
       {"https://www.youtube.com/watch?v=s1", "https://www.youtube.com/embed/s1?autoplay=1&playsinline=1",
        "https://i.ytimg.com/vi/s1/hqdefault.jpg", "", fav + "https%3A%2F%2Fm.youtube.com%2Fshorts%2Fs1", "YouTube", "YouTube",
        "video"}},
      {"https://youtube.com/live/l1",
       {"https://www.youtube.com/watch?v=l1", "https://www.youtube.com/embed/l1?autoplay=1&playsinline=1",
        "https://i.ytimg.com/vi/l1/hqdefault.jpg", "", fav + "https%3A%2F%2Fyoutube.com%2Flive%2Fl1", "YouTube", "YouTube",
        "video"}},
      {"https://vimeo.com/channels/staff/123456",
       {"https://vimeo.com/channels/staff/123456", "https://player.vimeo.com/video/123456?autoplay=1",
        fav + "https%3A%2F%2Fvimeo.com%2Fchannels%2Fstaff%2F123456", "", fav + "https%3A%2F%2Fvimeo.com%2Fchannels%2Fstaff%2F123456", "Vimeo",
        "Vimeo", "video"}},
      {"<iframe srcdoc=\"x\" data-src=\"y\" src='https://a.b/?x=1&amp;y=2'></iframe>",
       {"https://a.b/?x=1&y=2", "https://a.b/?x=1&y=2",
        "https://image.thum.io/get/width/1280/crop/720/wait/5/noanimate/?url=https%3A%2F%2Fa.b%2F%3Fx%3D1%26y%3D2", "",
        fav + "https%3A%2F%2Fa.b%2F%3Fx%3D1%26y%3D2", "a.b",
        "https://a.b/?x=1&y=2", "site"}},
      {"http://user:pw@192.168.1.5/",
       {"http://192.168.1.5/", "http://192.168.1.5/", "", "", fav + "http%3A%2F%2F192.168.1.5%2F", "192.168.1.5",
        "http://192.168.1.5/", "site"}},
  };
  for (const Case& c : cases) {
    // Without a number no marker is added, so the iframe row's preview ends at y%3D2.
    const auto meta = parse(c.input, settings(), std::nullopt);
    ASSERT_TRUE(meta) << c.input << ": " << message(meta.error());
    EXPECT_EQ(*meta, c.expected) << c.input << "\n  got " << meta->url << " | " << meta->embed_url << " | "
                                 << meta->preview_url << " | " << meta->favicon_url << " | " << meta->title << " | "
                                 << meta->provider << " | " << meta->kind;
  }
}

TEST(EmbedInput, SitesAreTitledByTheirHostAndPreviewedUnlessPrivate) {
  const auto channel = parse("https://www.youtube.com/@someone", settings(), std::nullopt);
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->kind, "site");
  EXPECT_EQ(channel->title, "youtube.com");

  // A bare host gains https and a root path, and 1234 becomes the fragment of the captured page.
  const auto bare = parse("example.com", settings(), 1234);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->url, "https://example.com/");
  EXPECT_EQ(bare->title, "example.com");
  // The default capture already waits; the page goes form-encoded with its marker.
  EXPECT_EQ(bare->preview_url,
            "https://image.thum.io/get/width/1280/crop/720/wait/5/noanimate/?url="
            "https%3A%2F%2Fexample.com%2F%23varkel-preview%3D1234");
  EXPECT_EQ(parse("www.example.com", settings(), 1)->title, "example.com");

  auto waiting = settings();
  // The blanks around the base are trimmed, and wait/5/ is put in before noanimate/ because this
  // base has no wait of its own.
  waiting.screenshot_base = "  https://image.thum.io/get/width/800/noanimate/  ";
  const auto marked = parse("https://example.com/a#top", waiting, 7);
  ASSERT_TRUE(marked);
  // The page already has the fragment #top, so the marker is joined to it with & (%26) instead of
  // a second #.
  EXPECT_EQ(marked->preview_url, "https://image.thum.io/get/width/800/wait/5/noanimate/?url="
                                 "https%3A%2F%2Fexample.com%2Fa%23top%26varkel-preview%3D7");
  // Another service is handed the page as it is.
  auto other = settings();
  other.screenshot_base = "https://shots.example/?page=";
  EXPECT_EQ(parse("https://example.com/", other, 7)->preview_url, "https://shots.example/?page=https://example.com/");

  for (const char* hidden : {"http://192.168.1.5/", "http://2130706433/", "http://0x7f.1/", "http://0177.0.0.1/",
                             "http://[::ffff:127.0.0.1]/", "http://0.0.0.0/", "http://100.64.1.1/", "http://[fe80::1]/",
                             "http://wiki/", "http://nas.local/", "http://git.internal/", "http://box.lan/",
                             "http://router.home.arpa/", "http://a.localhost/", "http://[::1]/", "http://10.0.0.256/"}) {
    const auto meta = parse(hidden, settings(), 7);
    ASSERT_TRUE(meta) << hidden;
    EXPECT_EQ(meta->kind, "site") << hidden;
    EXPECT_EQ(meta->preview_url, "") << hidden;
  }
  // Public addresses written as numbers keep their preview, so refusing every numeric host would
  // fail here.
  EXPECT_NE(parse("http://8.8.8.8/", settings(), 7)->preview_url, "");
  EXPECT_NE(parse("http://[2001:db8::1]/", settings(), 7)->preview_url, "");
}

TEST(EmbedInput, WhatCannotBeReadSaysWhy) {
  // The fourth row has a > and so counts as closed, but its quote never ends, which leaves no src
  // to read. A data-src alone does not stand in for src.
  const std::pair<const char*, EmbedError> cases[] = {
      {"<div>", EmbedError::NoIframeTag},
      {"<iframe src=x", EmbedError::IframeNotClosed},
      {"<iframe width=3>", EmbedError::NoSrc},
      {"<iframe src=\"https://a.b/>", EmbedError::NoSrc},
      {"<iframe data-src=\"https://a.b/\">", EmbedError::NoSrc},
      {"ftp://a", EmbedError::NotHttp},
      {"https://a b", EmbedError::InvalidUrl},
  };
  for (const auto& [input, error] : cases) {
    const auto meta = parse(input, settings(), std::nullopt);
    ASSERT_FALSE(meta) << input;
    EXPECT_EQ(meta.error(), error) << input << ": " << message(meta.error());
  }
  // References: numeric, named in any case, unknown kept, and a lone ampersand ends decoding.
  EXPECT_EQ(iframe_src("<IFRAME SRC=\"https://a.b/?q=&#x41;&#66;&QUOT;&nbsp;&x\">"), "https://a.b/?q=AB\"&nbsp;&x");
  // A tab may follow the tag name, blanks may surround the equals sign, and an unquoted value ends
  // at the next blank.
  EXPECT_EQ(iframe_src("<iframe\tsrc = https://a.b/c width=1>"), "https://a.b/c");
}

}  // namespace
}  // namespace varkel_utils::web::embed_input
