/*
 * Gives each error a fixed English text. The views point at string literals, so they stay valid
 * for the whole run and need no freeing.
 */
#include <crdt/error.hpp>

namespace crdt {

std::string_view message(Error error) {
  // There is no default case, so a compiler that warns of unhandled enumerators can point at an
  // error added without a text.
  switch (error) {
    case Error::UnexpectedEnd:
      return "the update ends in the middle of a value";
    case Error::IntegerOutOfRange:
      return "an integer in the update exceeds 2^53";
    case Error::InvalidUtf8:
      return "a string in the update is not valid UTF-8";
    case Error::UnknownAnyTag:
      return "a plain value in the update has an unknown tag";
    case Error::NestingTooDeep:
      return "a value in the update is nested too deeply";
    case Error::UnknownContent:
      return "a struct in the update has an unknown content kind";
    case Error::UnknownTypeRef:
      return "a shared type in the update has an unknown kind";
    case Error::InvalidJson:
      return "JSON content in the update is not valid JSON";
    case Error::EmptyStruct:
      return "a struct in the update has length zero";
    // DeleteSet::read also returns this when a range's clock and length are each readable but
    // their sum passes the limit.
    case Error::ClockOverflow:
      return "a clock in the update exceeds 2^53";
    case Error::ClockBeyondDocument:
      return "a clock in the update exceeds 2^31, the most a document takes from updates";
    case Error::InvalidReference:
      return "a struct in the update refers to a later struct of its own client";
    case Error::TrailingBytes:
      return "the input has bytes after its end";
    case Error::TooManyPending:
      return "too many structs wait for missing dependencies";
    case Error::TooManyClients:
      return "the update would bring the document past 2^20 clients";
    // A read gets this only while a write is open; a write gets it while a read is open too.
    case Error::TransactionBusy:
      return "another transaction is open on the document";
    case Error::TypeMismatch:
      return "the root type exists with a different kind";
    case Error::IndexOutOfRange:
      return "an index or range lies beyond the end of the sequence";
    case Error::InvalidPosition:
      return "the relative position is malformed";
  }
  // Reached only by a value that matches none of the cases, such as a number cast to Error.
  return "unknown error";
}

}  // namespace crdt
