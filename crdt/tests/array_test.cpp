/*
 * Edits a root array and a nested one in a single transaction, then checks the values read back
 * and the exact bytes of the encoded document.
 */
#include <crdt/array.hpp>

#include <gtest/gtest.h>

#include <crdt/doc.hpp>
#include <crdt/testing/hex.hpp>

namespace crdt {
namespace {

TEST(Array, InsertsAndDeletesAsYjs) {
  Doc doc(3);
  Array array = doc.get_array("a").value();
  Map map = doc.get_map("m").value();
  {
    auto txn = doc.transact().value();
    ASSERT_TRUE(array.insert(txn, 0, {Any{1}, Any{"x"}, Any{Bytes{1, 2}}, Any{true}, Any{nullptr}}).has_value());
    ASSERT_TRUE(array.insert(txn, 2, {Any{AnyObject{{"k", Any{1}}}}}).has_value());
    // The array is now 1, "x", the object, the bytes, true, null; removing two from index 1 leaves
    // 1, the bytes, true, null.
    ASSERT_TRUE(array.remove_range(txn, 1, 2).has_value());
    ASSERT_TRUE(map.insert_array(txn, "list").insert(txn, 0, {Any{7}}).has_value());
    // Both calls would pass the length of 4, and the byte check below shows that they leave no
    // struct behind.
    EXPECT_EQ(array.insert(txn, 5, {Any{1}}).error(), Error::IndexOutOfRange);
    EXPECT_EQ(array.remove_range(txn, 3, 2).error(), Error::IndexOutOfRange);
  }
  auto txn = doc.read().value();
  EXPECT_EQ(array.length(txn), 4u);
  const auto values = array.to_vector(txn);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(std::get<Any>(values[1]), (Any{Bytes{1, 2}}));
  EXPECT_EQ(std::get<Any>(*array.get(txn, 2)), Any{true});
  EXPECT_FALSE(array.get(txn, 4).has_value());
  EXPECT_TRUE(std::get<SharedType>(*map.get(txn, "list")).as_array().has_value());
  // Seven structs of client 3; the delete set at the end names clock 1 ("x") and clock 5 (the
  // object).
  EXPECT_EQ(test::to_hex(txn.encode_state_as_update()),
            "0107030008010161017d018103000183030102010288030202787ec103010302012701016d046c6973740008000306017d0701030201010501");
}

}  // namespace
}  // namespace crdt
