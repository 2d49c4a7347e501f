/*
 * Returns the directory path that the macro CRDT_ORACLE_DIR expands to.
 */
#include <crdt/testing/oracle_peer.hpp>

namespace crdt::test {

const char* oracle_dir() { return CRDT_ORACLE_DIR; }

}  // namespace crdt::test
