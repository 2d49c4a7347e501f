/*
 * Checks the shared XML types by building small trees and reading them back. Each test makes its
 * own document, takes the root fragment "x", opens one transaction and passes it to the edits and
 * to the reads that follow, so a read sees changes made earlier in the same transaction. Setup
 * results go through value() or ASSERT, which end the test before later checks rest on a node that
 * was never made.
 */
#include <crdt/xml.hpp>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>

namespace crdt {
namespace {

TEST(Xml, ElementsTextsAndAttributesPrintAsYjsDoes) {
  Doc doc(1);
  XmlFragment fragment = doc.get_xml_fragment("x").value();
  auto txn = doc.transact().value();
  XmlElement block = fragment.insert_element(txn, 0, "Block").value();
  block.set_attribute(txn, "kind", "bullet");
  block.set_attribute(txn, "b", "1");
  XmlText text = block.insert_text(txn, 0).value();
  ASSERT_TRUE(text.insert(txn, 0, "hi", Attributes{{"bold", Any{true}}, {"color", Any{"red"}}}).has_value());
  ASSERT_TRUE(text.insert(txn, 2, " there", Attributes{}).has_value());
  // The output differs from the input in three ways: the tag is lower-cased while node_name()
  // keeps "Block", attributes come out by name and not in the order set, and a string format value
  // is spread by character, so "red" gives 0="r" 1="e" 2="d".
  EXPECT_EQ(fragment.to_string(txn), R"(<block b="1" kind="bullet"><bold><color 0="r" 1="e" 2="d">hi</color></bold> there</block>)");
  EXPECT_EQ(block.node_name(), "Block");
}

TEST(Xml, ChildrenKeepTheirKindsAndOrder) {
  Doc doc(1);
  XmlFragment fragment = doc.get_xml_fragment("x").value();
  auto txn = doc.transact().value();
  XmlElement second = fragment.insert_element(txn, 0, "block").value();
  ASSERT_TRUE(fragment.insert_text(txn, 0).has_value());
  ASSERT_TRUE(fragment.insert_element(txn, 2, "block").has_value());
  // With three children, index 3 would still append; 4 is past the end and adds nothing, so the
  // length stays 3.
  EXPECT_EQ(fragment.insert_element(txn, 4, "block").error(), Error::IndexOutOfRange);
  EXPECT_EQ(fragment.length(txn), 3u);
  std::vector<std::optional<wire::TypeRef>> kinds;
  for (const auto& child : fragment.children(txn)) kinds.push_back(std::get<SharedType>(child).kind());
  EXPECT_EQ(kinds, (std::vector<std::optional<wire::TypeRef>>{wire::TypeRef::XmlText, wire::TypeRef::XmlElement,
                                                              wire::TypeRef::XmlElement}));
  EXPECT_EQ(std::get<SharedType>(*fragment.get(txn, 1)), second);
  EXPECT_FALSE(fragment.get(txn, 3).has_value());

  ASSERT_TRUE(fragment.remove_range(txn, 0, 2).has_value());
  EXPECT_EQ(fragment.length(txn), 1u);
  EXPECT_EQ(fragment.remove_range(txn, 0, 2).error(), Error::IndexOutOfRange);
}

TEST(Xml, AttributesSetReadAndRemove) {
  Doc doc(1);
  XmlFragment fragment = doc.get_xml_fragment("x").value();
  auto txn = doc.transact().value();
  XmlElement block = fragment.insert_element(txn, 0, "block").value();
  block.set_attribute(txn, "kind", "paragraph");
  block.set_attribute(txn, "indent", "3");
  block.set_attribute(txn, "kind", "bullet");
  EXPECT_EQ(std::get<Any>(*block.get_attribute(txn, "kind")), Any{"bullet"});
  EXPECT_TRUE(block.remove_attribute(txn, "indent"));
  EXPECT_FALSE(block.remove_attribute(txn, "indent"));
  EXPECT_FALSE(block.get_attribute(txn, "indent").has_value());
  ASSERT_EQ(block.attributes(txn).size(), 1u);
  EXPECT_EQ(block.to_string(txn), R"(<block kind="bullet"></block>)");
}

}  // namespace
}  // namespace crdt
