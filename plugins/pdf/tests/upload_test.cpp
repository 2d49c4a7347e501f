// What a stored PDF becomes: its first page's record from the service's answer, and the
// records of the pages split from it.
#include <varkel_plugin_pdf/upload.hpp>

#include <gtest/gtest.h>

namespace varkel_plugin_pdf::upload {
namespace {

TEST(PdfUpload, AnswersMakeTheFirstPage) {
  const Json answer{{"docId", "d1"}, {"pageCount", 3}, {"pageSvgUrlTemplate", "pdf/d1/{n}.svg"}};
  // The base ends in a slash here and lacks one further down; both must join properly. The page
  // number, counted from 0, replaces {n}.
  const auto record = first_page_record({answer, "http://host:8787/api/v1/", {10.0f, 20.0f}});
  ASSERT_TRUE(record);
  // A relative address gets exactly one separator.
  EXPECT_EQ((*record)["svgUrl"], "http://host:8787/api/v1/pdf/d1/0.svg");
  EXPECT_EQ((*record)["width"], 595.5);
  EXPECT_EQ((*record)["height"], 842.25);
  EXPECT_EQ((*record)["x"], 10.0);
  Json rooted = answer;
  rooted["pageSvgUrlTemplate"] = "/files/d/{n}.svg";
  // A leading slash does not restart at the host: the path is appended to the whole base, api/v1
  // included.
  EXPECT_EQ((*first_page_record({rooted, "http://h/api/v1", {}}))["svgUrl"], "http://h/api/v1/files/d/0.svg");
  rooted["pageSvgUrlTemplate"] = "https://cdn/d/{n}.svg";
  EXPECT_EQ((*first_page_record({rooted, "http://h/api/v1", {}}))["urlTemplate"], "https://cdn/d/{n}.svg");
  // In turn: no docId, a count of 0, a fractional count and no template.
  for (const char* broken : {R"({"pageCount": 3, "pageSvgUrlTemplate": "x"})",
                             R"({"docId": "d", "pageCount": 0, "pageSvgUrlTemplate": "x"})",
                             R"({"docId": "d", "pageCount": 2.5, "pageSvgUrlTemplate": "x"})",
                             R"({"docId": "d", "pageCount": 2})"}) {
    EXPECT_FALSE(first_page_record({Json::parse(broken), "http://h", {}})) << broken;
  }
}

TEST(PdfUpload, ExplodedPagesLieInRowsOfTen) {
  const Json record{{"docId", "d"}, {"pageCount", 23}, {"width", 600}, {"height", 800}, {"x", 5}, {"y", 7},
                    {"urlTemplate", "http://h/pdf/d/{n}.svg"}};
  const auto pages = explode_pages(record);
  ASSERT_TRUE(pages);
  // Page 0 stays with the original record, so 23 pages give 22 new ones and (*pages)[i] is page i
  // + 1.
  ASSERT_EQ(pages->size(), 22u);
  // Columns are 600 + 48 = 648 apart and rows 800 + 48 = 848. Page 22 thus lies in column 2 of row
  // 2, at offsets 1296 and 1696.
  EXPECT_EQ((*pages)[8]["x"], 5.0 + 9 * 648.0);  // page 9 closes row one
  EXPECT_EQ((*pages)[9]["y"], 7.0 + 848.0);       // page 10 opens row two
  EXPECT_EQ((*pages)[21]["x"], 5.0 + 1296.0);
  EXPECT_EQ((*pages)[21]["y"], 7.0 + 1696.0);
  EXPECT_EQ((*pages)[21]["svgUrl"], "http://h/pdf/d/22.svg");
  Json one = record;
  one["pageCount"] = 1;
  // A single page and a missing template get the same refusal.
  EXPECT_EQ(explode_pages(one).error(), ExplodeRefusal::NothingToSplit);
  Json bare = record;
  bare.erase("urlTemplate");
  EXPECT_EQ(explode_pages(bare).error(), ExplodeRefusal::NothingToSplit);
  Json many = record;
  many["pageCount"] = 201;
  EXPECT_EQ(explode_pages(many).error(), ExplodeRefusal::TooManyPages);
  many["pageCount"] = 1e9;
  EXPECT_FALSE(explode_pages(many));
}

}  // namespace
}  // namespace varkel_plugin_pdf::upload
